# Packed picture decode, texture uploads (full and dirty rectangle) and a frame of 2,000 quads
# through the SDL drawing device.
velmora_bench(velmora_bench_graphics
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_graphics.cpp
  DEPS velmora_graphics velmora_picture_writer velmora_platform_d3d
)
