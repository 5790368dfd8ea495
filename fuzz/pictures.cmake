# The picture loaders (OPF and OPF2 headers, palettes, LZSS-packed pixels).
velmora_fuzz(pictures
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_pictures.cpp
  DEPS velmora_graphics
)
