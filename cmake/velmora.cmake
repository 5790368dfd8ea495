# Helpers shared by every folder's CMakeLists.txt.

# velmora_library(NAME SOURCES ... [DEPS ...]): a static library of the runtime, with src/ on the
# include path so that headers are included as "files/cfile.h".
function(velmora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# velmora_tool(NAME SOURCES ... [DEPS ...]): a command-line tool, built into build/bin.
function(velmora_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Threads::Threads)
endfunction()

# velmora_test(NAME SOURCES ... [DEPS ...] [ENV ...] [LABELS ...]): a GoogleTest program registered
# with ctest. LABELS threads puts its cases in the ThreadSanitizer preset.
# Tests run headless: SDL's offscreen video and dummy audio unless a test sets otherwise.
function(velmora_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock Threads::Threads)
  if(TARGET velmora_test_support)
    target_link_libraries(${name} PRIVATE velmora_test_support)
  endif()
  if(ARG_ENV MATCHES "detect_leaks=0" AND TARGET velmora_test_no_leak_check)
    target_link_libraries(${name} PRIVATE velmora_test_no_leak_check)
  endif()
  set(_env "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;VELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};VELMORA_BINARY_DIR=${PROJECT_BINARY_DIR};${ARG_ENV}")
  set(_labels "")
  if(ARG_LABELS)
    string(REPLACE ";" [=[\\\\\\\;]=] _label_list "${ARG_LABELS}")
    set(_labels LABELS "${_label_list}")
  endif()
  # The discovery script flattens lists three times over; without this escape only the first
  # variable would reach the tests.
  string(REPLACE ";" [=[\\\\\\\;]=] _env "${_env}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    # The limit catches a hang; it is far above a case's time on a loaded 2-processor machine.
    PROPERTIES ENVIRONMENT "${_env}"
               TIMEOUT 900
               ${_labels})
endfunction()

# velmora_fuzz(NAME SOURCES ... [DEPS ...]): a libFuzzer target fuzz_NAME (fuzz preset only).
function(velmora_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS} Threads::Threads)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY VELMORA_FUZZ_TARGETS fuzz_${name})
endfunction()

# velmora_bench(NAME SOURCES ... [DEPS ...]): a Google Benchmark program in build/bin.
function(velmora_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
endfunction()
