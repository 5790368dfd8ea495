# Tests of the backlog store.
velmora_test(velmora_history_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/history_test.cpp
  DEPS velmora_history
)
