# The font service over FreeType and fontconfig, and its test double.
pkg_check_modules(VELMORA_FONT_LIBS REQUIRED IMPORTED_TARGET freetype2 fontconfig)
velmora_library(velmora_platform_font
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/font.cpp
    ${CMAKE_CURRENT_LIST_DIR}/font_freetype.cpp
    ${CMAKE_CURRENT_LIST_DIR}/font_fake.cpp
  DEPS velmora_support
)
target_link_libraries(velmora_platform_font PRIVATE PkgConfig::VELMORA_FONT_LIBS)
