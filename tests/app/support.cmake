# Tests of the support classes: singletons, threads, the version check, the dialog base.
velmora_test(velmora_app_support_extra_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/support_test.cpp
  DEPS velmora_support
  LABELS threads
)
