# Fuzz targets of the files layer: the LZSS codec and the PACK reader.
velmora_fuzz(lzss SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_lzss.cpp DEPS velmora_files)
velmora_fuzz(pack SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_pack.cpp DEPS velmora_files)
