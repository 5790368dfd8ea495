# Sound tests: the device object, Ogg streams, the sound thread, the sound manager and voices.

velmora_test(direct_sound_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/direct_sound_test.cpp
  DEPS velmora_direct_sound
)

velmora_test(ogg_stream_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ogg_stream_test.cpp
  DEPS velmora_sound velmora_tone_writer velmora_pack_writer
)

velmora_test(sound_thread_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_thread_test.cpp
  DEPS velmora_sound velmora_tone_writer
  LABELS threads
)

velmora_test(sound_manager_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_manager_test.cpp
  DEPS velmora_sound velmora_tone_writer
  LABELS threads
)

velmora_test(voices_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/voices_test.cpp
  DEPS velmora_sound velmora_tone_writer velmora_pack_writer
  LABELS threads
)

# Through SDL's disk audio driver: the captured output holds the tone that was played.
velmora_test(sound_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_e2e_test.cpp
  DEPS velmora_sound velmora_direct_sound velmora_tone_writer
  LABELS threads
)

# The interpreter's sound and movie commands (needs the interpreter and its assembler).
if(TARGET velmora_script AND TARGET velmora_asm)
  velmora_test(sound_commands_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_commands_test.cpp
    DEPS velmora_script velmora_sound velmora_asm velmora_tone_writer
    LABELS threads
  )
endif()
