# Tests of the files layer and its tools.
velmora_test(velmora_files_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lzss_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cfile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paths_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_cache_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/async_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tools_test.cpp
  DEPS velmora_files velmora_pack_writer
  LABELS threads
)
# The tool tests run the built tools.
add_dependencies(velmora_files_tests velmora-pack velmora-lzss)
