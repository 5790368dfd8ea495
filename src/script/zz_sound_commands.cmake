# The interpreter's sound and movie commands, added to the interpreter's library.
target_sources(velmora_script PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sound_commands.cpp)
target_link_libraries(velmora_script PUBLIC velmora_sound)
