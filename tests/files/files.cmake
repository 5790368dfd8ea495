# Tests of the files layer.
velmora_test(velmora_files_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lzss_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cfile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paths_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_cache_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/async_file_test.cpp
  DEPS velmora_files velmora_pack_writer
)
