# Tests of the message display and the message-window commands, through the frame harness.
velmora_test(velmora_messages_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_display_test.cpp
  DEPS velmora_messages velmora_asm velmora_platform_font
)
