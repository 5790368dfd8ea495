# The text engine: the message font, the glyph atlas and cache, message layout and markup.
velmora_library(velmora_text
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cfont.cpp
    ${CMAKE_CURRENT_LIST_DIR}/glyph_atlas.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_manager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/markup_scanner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kinsoku.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_layout.cpp
  DEPS velmora_platform_font velmora_support
)

# The atlas as a visual of the drawing device and the text manager as the renderer's glyph source.
velmora_library(velmora_text_visual
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/glyph_atlas_visual.cpp
  DEPS velmora_text velmora_graphics
)
