# Textures, visuals with colour filters and alpha masks, the picture loaders and the visual slots.
velmora_library(velmora_graphics
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/texture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/visual.cpp
    ${CMAKE_CURRENT_LIST_DIR}/visual_loader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/visual_slots.cpp
  DEPS velmora_direct3d velmora_files velmora_support
)

# The picture writer (and RGBA reader), for the picture tool and for tests that make fixtures.
velmora_library(velmora_picture_writer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/picture_writer.cpp
  DEPS velmora_graphics velmora_files
)
