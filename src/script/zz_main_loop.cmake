# The interpreter's main loop and frame tick, and the interpreter's host over the application.
target_sources(velmora_script PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/main_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_script_host.cpp
)
target_link_libraries(velmora_script PUBLIC velmora_app)
