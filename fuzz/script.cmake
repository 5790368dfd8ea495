# Fuzz targets of the interpreter core (script loader, statement stepper, operand reader), the
# disassembler, and the system data and configuration loaders.
velmora_fuzz(script SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_script.cpp DEPS velmora_script)
velmora_fuzz(script_disasm SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_script_disasm.cpp DEPS velmora_asm)
target_include_directories(fuzz_script_disasm PRIVATE ${PROJECT_SOURCE_DIR}/tools)
velmora_fuzz(system_data SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_system_data.cpp DEPS velmora_savedata)
