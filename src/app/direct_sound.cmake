# The sound device object (CDirectSound) over the platform audio device.
velmora_library(velmora_direct_sound
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/direct_sound.cpp
  DEPS velmora_support velmora_platform_audio
)
