# The program clock (no display needed), and the application frame: the application object,
# window and hooks, frame step and pacing, input manager, engine waits.
velmora_library(velmora_timer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timer.cpp
  DEPS velmora_support velmora_platform_clock
)
velmora_library(velmora_app
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_core.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame_step.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame_timer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ime_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/direct_input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/input_manager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mouse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_waits.cpp
  DEPS velmora_timer velmora_support velmora_files velmora_savedata
       velmora_platform_window velmora_platform_input velmora_platform_system
)
