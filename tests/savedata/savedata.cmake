# Tests of config.dat and the system data file.
velmora_test(velmora_savedata_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/savedata_test.cpp
  DEPS velmora_savedata
)
