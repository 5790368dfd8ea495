# Tests of the interpreter core and of the script assembler.
velmora_test(velmora_script_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fixtures_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/operands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/opcode_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/state_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/asm_test.cpp
  DEPS velmora_script velmora_asm
)
# The tool tests run the built tools.
add_dependencies(velmora_script_tests velmora-asm velmora-disasm)
