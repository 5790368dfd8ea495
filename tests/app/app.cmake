velmora_test(velmora_app_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_frame_timer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_input_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_core_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_window_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_waits_test.cpp
  DEPS velmora_app
)
