# Message layout of a marked-up message, kanji rasterised into the atlas, and the lookup of a
# cached glyph.
velmora_bench(velmora_bench_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_text.cpp
  DEPS velmora_text
)
target_compile_definitions(velmora_bench_text PRIVATE VELMORA_TEST_FONTS_CONF="${PROJECT_SOURCE_DIR}/tests/text/fonts.conf")
