# The script interpreter's core: bytecode, loading, operands and expressions, state, flow.
velmora_library(velmora_script
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/operands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/opcode_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/interpreter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script_state.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script_file.cpp
  DEPS velmora_savedata velmora_files velmora_support
)
