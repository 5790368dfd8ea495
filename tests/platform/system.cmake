velmora_test(velmora_platform_system_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/system_test.cpp
  DEPS velmora_platform_system
)
