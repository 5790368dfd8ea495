# Tests of the button bar, the confirmations and the in-window message box.
velmora_test(velmora_message_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_ui_test.cpp
  DEPS velmora_system_bar velmora_confirm velmora_message_box velmora_platform_font
)
