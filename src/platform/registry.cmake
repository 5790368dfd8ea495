# The registry store (a key-value text file standing in for the system registry).
velmora_library(velmora_platform_registry SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry.cpp)
