# The font service over FreeType and fontconfig, seeing only the fonts of the project's test
# configuration.
velmora_test(velmora_platform_font_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/font_select_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/font_freetype_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/text/project_fonts.cpp
  DEPS velmora_platform_font velmora_support
  ENV FONTCONFIG_FILE=${PROJECT_SOURCE_DIR}/tests/text/fonts.conf
)
target_compile_definitions(velmora_platform_font_tests PRIVATE
  VELMORA_TEST_FONTS_CONF="${PROJECT_SOURCE_DIR}/tests/text/fonts.conf")
