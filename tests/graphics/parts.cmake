# Tests of the parts table, the part effects, the frame renderer and the screen fades.
velmora_test(velmora_parts_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/parts_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_setters_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_effects_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_renderer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_fades_test.cpp
  DEPS velmora_parts velmora_graphics velmora_direct3d velmora_platform_d3d
)
