# The millisecond clock (no SDL), and the other system services: message boxes, screen saver,
# single instance, program path. The doubles are header-only: platform/system_fake.h.
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
endif()
velmora_library(velmora_platform_clock
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/system_clock.cpp
  DEPS velmora_support
)
velmora_library(velmora_platform_system
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/system_sdl.cpp ${CMAKE_CURRENT_LIST_DIR}/system_path.cpp
          ${CMAKE_CURRENT_LIST_DIR}/system_instance.cpp
  DEPS velmora_platform_clock velmora_support PkgConfig::SDL2
)
