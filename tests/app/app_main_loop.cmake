# The interpreter's main loop over the headless application.
if(TARGET velmora_script)
  velmora_test(velmora_app_main_loop_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_main_loop_test.cpp
    DEPS velmora_script velmora_app
  )
endif()
