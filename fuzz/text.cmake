# Fuzz target of the text engine: message layout and markup over any text and pool state.
velmora_fuzz(text SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_text.cpp DEPS velmora_text)
