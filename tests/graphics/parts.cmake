# Tests of the parts table, the part effects, the frame renderer and the screen fades.
velmora_test(velmora_parts_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/parts_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_setters_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_effects_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_renderer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_fades_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_pictures_test.cpp
  DEPS velmora_parts velmora_graphics velmora_direct3d velmora_platform_d3d
)

# Pixel tests of the renderer on the real drawing device (offscreen OpenGL). The GL driver,
# loaded and unloaded by SDL, leaves allocations the leak checker cannot name; the renderer's own
# memory is leak-checked by the tests above on the recording device.
velmora_test(velmora_parts_pixel_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parts_pixels_test.cpp
  DEPS velmora_parts velmora_graphics velmora_direct3d velmora_platform_d3d
  ENV LSAN_OPTIONS=detect_leaks=0
)
