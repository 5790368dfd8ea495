# The drawing device: pixel tests on the real OpenGL renderer (offscreen) and the recording double.
# Mesa's drivers keep allocations past their unloading (reported from unknown modules, which no
# suppression can name), so leak checking is off for the tests that run the real renderer; the
# same code over the recording device is leak-checked in visuals_test.
velmora_test(d3d_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/d3d_test.cpp
  DEPS velmora_platform_d3d
  ENV "ASAN_OPTIONS=detect_leaks=0"
)
