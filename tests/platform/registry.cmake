# Tests of the registry store.
velmora_test(velmora_platform_registry_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp
  DEPS velmora_platform_registry
)
