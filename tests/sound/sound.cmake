# Sound tests: the device object, Ogg streams, the sound thread, the sound manager and voices.

# A test program whose cases run threads: labelled "threads" so the ThreadSanitizer preset runs it.
function(velmora_sound_threaded_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} velmora_test_support GTest::gtest_main GTest::gmock Threads::Threads)
  # One environment entry only: a list value here would be split into separate properties.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS threads TIMEOUT 300 ENVIRONMENT "SDL_AUDIODRIVER=dummy")
endfunction()

velmora_test(direct_sound_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/direct_sound_test.cpp
  DEPS velmora_direct_sound
)

velmora_test(ogg_stream_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ogg_stream_test.cpp
  DEPS velmora_sound velmora_tone_writer velmora_pack_writer
)

velmora_sound_threaded_test(sound_thread_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_thread_test.cpp
  DEPS velmora_sound velmora_tone_writer
)

velmora_sound_threaded_test(sound_manager_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_manager_test.cpp
  DEPS velmora_sound velmora_tone_writer
)

velmora_sound_threaded_test(voices_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/voices_test.cpp
  DEPS velmora_sound velmora_tone_writer velmora_pack_writer
)

# Through SDL's disk audio driver: the captured output holds the tone that was played.
velmora_sound_threaded_test(sound_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_e2e_test.cpp
  DEPS velmora_sound velmora_direct_sound velmora_tone_writer
)

# The interpreter's sound and movie commands (needs the interpreter and its assembler).
if(TARGET velmora_script AND TARGET velmora_asm)
  velmora_sound_threaded_test(sound_commands_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_commands_test.cpp
    DEPS velmora_script velmora_sound velmora_asm velmora_tone_writer
  )
endif()
