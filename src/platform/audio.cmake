# The sound output service: the mixer, the SDL audio device and the virtual test device.
pkg_check_modules(VELMORA_SDL2_AUDIO REQUIRED IMPORTED_TARGET sdl2)
velmora_library(velmora_platform_audio
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/audio_mixer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/audio_sdl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/audio_virtual.cpp
)
target_link_libraries(velmora_platform_audio PRIVATE PkgConfig::VELMORA_SDL2_AUDIO)
