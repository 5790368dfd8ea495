# Textures, visuals, picture loaders and visual slots over the recording device, and the device
# object's creation and restore protocol.
velmora_test(visuals_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/visuals_test.cpp ${CMAKE_CURRENT_LIST_DIR}/visuals_device_test.cpp
  DEPS velmora_graphics velmora_picture_writer velmora_pack_writer
)

# The same pictures drawn on the real OpenGL renderer (offscreen). Leak checking is off: Mesa's
# drivers keep allocations past their unloading (see tests/platform/d3d.cmake).
velmora_test(visuals_pixel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/visuals_pixel_test.cpp
  DEPS velmora_graphics velmora_picture_writer velmora_pack_writer
  ENV "ASAN_OPTIONS=detect_leaks=0"
)

# The picture tool, run as a program.
velmora_test(visuals_pic_tool_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/visuals_pic_tool_test.cpp
  DEPS velmora_picture_writer
)
add_dependencies(visuals_pic_tool_test velmora-pic)
