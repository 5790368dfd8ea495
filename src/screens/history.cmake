# The backlog store and its scene index.
velmora_library(velmora_history
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/history.cpp
    ${CMAKE_CURRENT_LIST_DIR}/history_index.cpp
  DEPS velmora_files velmora_script
)
