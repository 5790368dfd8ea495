# The window system over SDL2 and its test double.
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
endif()
velmora_library(velmora_platform_window
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_sdl.cpp ${CMAKE_CURRENT_LIST_DIR}/window_fake.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sdl_scancodes.cpp
  DEPS velmora_support PkgConfig::SDL2
)
