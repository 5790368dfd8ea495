# The button bar, the confirmations and the in-window message box.
velmora_library(velmora_system_bar
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/system_bar.cpp
  DEPS velmora_parts
)
velmora_library(velmora_confirm
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/confirm.cpp
  DEPS velmora_savedata velmora_support
)
velmora_library(velmora_message_box
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_box.cpp
  DEPS velmora_parts velmora_text velmora_script
)
# The message box's driver over the application object.
velmora_library(velmora_message_box_app
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_box_app.cpp
  DEPS velmora_message_box velmora_app velmora_direct3d
)
