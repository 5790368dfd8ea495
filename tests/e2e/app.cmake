# The real program, headless, on the sample game.
if(TARGET velmora)
  velmora_test(velmora_e2e_app_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_e2e_test.cpp
    DEPS velmora_savedata velmora_support
  )
  add_dependencies(velmora_e2e_app_tests velmora)
  if(TARGET sample)
    add_dependencies(velmora_e2e_app_tests sample)
  endif()
endif()
