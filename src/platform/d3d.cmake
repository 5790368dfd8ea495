# The drawing device: interface, byte-array textures, the recording double and the SDL device.
pkg_check_modules(VELMORA_D3D_SDL2 REQUIRED IMPORTED_TARGET sdl2)
velmora_library(velmora_platform_d3d
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/d3d_memory_texture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/d3d_recording.cpp
    ${CMAKE_CURRENT_LIST_DIR}/d3d_sdl.cpp
)
# SDL stays private: nothing above the platform layer sees its headers.
target_link_libraries(velmora_platform_d3d PRIVATE PkgConfig::VELMORA_D3D_SDL2)
