# Textures, visuals with colour filters and alpha masks, the picture loaders and the visual slots.
velmora_library(velmora_graphics
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/texture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/visual.cpp
    ${CMAKE_CURRENT_LIST_DIR}/visual_loader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/visual_slots.cpp
  DEPS velmora_direct3d velmora_files velmora_support
)
