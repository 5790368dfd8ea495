velmora_test(velmora_platform_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_sdl_test.cpp
  DEPS velmora_platform_window
)
