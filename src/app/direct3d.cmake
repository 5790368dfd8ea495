# The drawing device object (CDirect3D) over the platform drawing device.
velmora_library(velmora_direct3d
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/direct3d.cpp
  DEPS velmora_support velmora_platform_d3d
)
