# The parts table, the part effects, the frame renderer with its sprite batch, and the screen
# fades, tiles and frame waits.
velmora_library(velmora_parts
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/parts_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_links.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_pictures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_setters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects_tables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effects_update.cpp
    ${CMAKE_CURRENT_LIST_DIR}/renderer_batch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/renderer_draw.cpp
    ${CMAKE_CURRENT_LIST_DIR}/renderer_frame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fades_screen.cpp
  DEPS velmora_graphics velmora_direct3d velmora_support
)
