# Fuzz target of the backlog store's history chunk.
velmora_fuzz(history SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_history.cpp DEPS velmora_history)
