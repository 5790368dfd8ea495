# The sound readers: the voice list parser and Ogg streams on the virtual audio device.
velmora_fuzz(sound SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_sound.cpp DEPS velmora_sound)
