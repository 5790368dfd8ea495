# The game executable, build/bin/velmora: the application frame and every subsystem that exists
# in this tree (each one found adds VELMORA_HAVE_<NAME> for the program's bindings).
add_executable(velmora
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_parts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_links.cpp
)
target_include_directories(velmora PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(velmora PRIVATE velmora_app Threads::Threads)
foreach(pair
    "velmora_direct3d;DIRECT3D" "velmora_direct_sound;DIRECT_SOUND" "velmora_sound;SOUND"
    "velmora_graphics;GRAPHICS" "velmora_parts;PARTS" "velmora_text;TEXT" "velmora_text_visual;TEXT_VISUAL"
    "velmora_script;SCRIPT" "velmora_confirm;CONFIRM" "velmora_messages_app;MESSAGES_APP"
    "velmora_system_bar;SYSTEM_BAR")
  list(GET pair 0 lib)
  list(GET pair 1 name)
  if(TARGET ${lib})
    target_link_libraries(velmora PRIVATE ${lib})
    target_compile_definitions(velmora PRIVATE VELMORA_HAVE_${name}=1)
  endif()
endforeach()
# Libraries of later parts are linked as they appear, without a change here.
foreach(lib velmora_stage velmora_movie velmora_screens velmora_lookahead velmora_history)
  if(TARGET ${lib})
    target_link_libraries(velmora PRIVATE ${lib})
  endif()
endforeach()
install(TARGETS velmora RUNTIME DESTINATION bin)
