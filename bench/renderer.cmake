# RenderFrame of a full scene on the real drawing device, against the same draws sent straight
# to the device, with the allocations per frame.
velmora_bench(velmora_renderer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer_bench.cpp
  DEPS velmora_parts velmora_graphics velmora_direct3d velmora_platform_d3d
)
