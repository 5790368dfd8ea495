velmora_test(velmora_platform_input_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_sdl_test.cpp
  DEPS velmora_platform_input velmora_platform_window
)
