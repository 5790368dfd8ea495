# The message display and the message-window commands, bound into the interpreter by
# InstallMessageCommands; the application's services for them in a library of their own.
velmora_library(velmora_messages
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/message_host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_display.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_install.cpp
  DEPS velmora_script velmora_history velmora_system_bar velmora_confirm velmora_parts velmora_text
       velmora_savedata
)
velmora_library(velmora_messages_app
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_host_app.cpp
  DEPS velmora_messages velmora_message_box_app velmora_app velmora_sound velmora_parts
)
