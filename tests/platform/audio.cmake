# The mixer on the virtual audio device.
velmora_test(audio_mixer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_mixer_test.cpp
  DEPS velmora_platform_audio
)
