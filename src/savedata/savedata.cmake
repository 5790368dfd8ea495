# The window configuration file and the system data block (config.dat, save000.sav).
velmora_library(velmora_savedata
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/save_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/config.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system_data.cpp
  DEPS velmora_files velmora_support
)
