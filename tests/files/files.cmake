# Tests of the files layer.
velmora_test(velmora_files_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lzss_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cfile_test.cpp
  DEPS velmora_files velmora_pack_writer
)
