# Ogg streams, the sound thread, the sound manager and the voices.
pkg_check_modules(VELMORA_VORBIS REQUIRED IMPORTED_TARGET vorbis ogg)
velmora_library(velmora_sound
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ogg_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound_manager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/voice_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/voices.cpp
  DEPS velmora_platform_audio velmora_files velmora_support PkgConfig::VELMORA_VORBIS
)
