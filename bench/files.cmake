# LZSS throughput beside memcpy.
velmora_bench(velmora_bench_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_files.cpp DEPS velmora_files)
