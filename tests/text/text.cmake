# The text engine: the font, atlas and layout over the fake font service, and over the installed
# fonts of the project's fontconfig file.
velmora_test(velmora_text_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cfont_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_manager_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/atlas_property_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/markup_scanner_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_layout_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/measure_test.cpp
  DEPS velmora_text
)
# The measure beside a layout on two threads (also run under ThreadSanitizer).
velmora_test(velmora_text_thread_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/measure_thread_test.cpp
  DEPS velmora_text
  LABELS threads
)
velmora_test(velmora_text_font_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/text_real_font_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/project_fonts.cpp
  DEPS velmora_text
  ENV FONTCONFIG_FILE=${CMAKE_CURRENT_LIST_DIR}/fonts.conf
)
target_compile_definitions(velmora_text_font_tests PRIVATE VELMORA_TEST_FONTS_CONF="${CMAKE_CURRENT_LIST_DIR}/fonts.conf")
# The real renderer drawing glyphs from the atlas visual (headless OpenGL through Mesa). The GL
# driver leaves allocations behind when it is unloaded at exit, in a module the leak checker can
# no longer name, so leak checking is off for this program alone (the text code's own leaks are
# checked by the programs above).
velmora_test(velmora_text_render_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/text_render_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/project_fonts.cpp
  DEPS velmora_text_visual velmora_parts velmora_graphics velmora_direct3d velmora_platform_d3d
  ENV FONTCONFIG_FILE=${CMAKE_CURRENT_LIST_DIR}/fonts.conf LSAN_OPTIONS=detect_leaks=0
)
target_compile_definitions(velmora_text_render_tests PRIVATE VELMORA_TEST_FONTS_CONF="${CMAKE_CURRENT_LIST_DIR}/fonts.conf")
