# Keyboard and game controller over SDL2 (the doubles are header-only: platform/input_fake.h).
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
endif()
velmora_library(velmora_platform_input
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_sdl.cpp
  DEPS velmora_platform_window PkgConfig::SDL2
)
