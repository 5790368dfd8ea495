# Statement dispatch and expression evaluation of the interpreter core.
velmora_bench(velmora_bench_script SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_script.cpp DEPS velmora_script velmora_asm)
target_include_directories(velmora_bench_script PRIVATE ${PROJECT_SOURCE_DIR}/tools)
