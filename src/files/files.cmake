# The files layer: paths, CFile and PACK archives, LZSS, the file cache and the background writers.
velmora_library(velmora_files
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/paths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pack_archive.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lzss.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_cache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/async_file.cpp
  DEPS velmora_support velmora_platform_registry
)

# The PACK archive writer, for the tools and for tests that build archives.
velmora_library(velmora_pack_writer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pack_writer.cpp
  DEPS velmora_files
)
