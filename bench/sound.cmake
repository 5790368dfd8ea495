# Mixer CPU for 16 channels and Ogg Vorbis decode throughput.
velmora_bench(bench_sound
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_sound.cpp
  DEPS velmora_sound velmora_tone_writer
)
