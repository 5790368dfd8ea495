# The sample game, built from its readable sources by the project's tools into
# ${CMAKE_BINARY_DIR}/sample: data0.pak music, data1.pak effects, data2.pak voices and the voice
# list, data3.pak movies, data4.pak pictures, data5.pak scripts, system.pak transition masks.
set(VELMORA_SAMPLE_DIR ${CMAKE_BINARY_DIR}/sample CACHE INTERNAL "where the sample game is built")
set(_sample_src ${CMAKE_CURRENT_LIST_DIR})
set(_sample_work ${CMAKE_BINARY_DIR}/sample-work)
file(MAKE_DIRECTORY ${VELMORA_SAMPLE_DIR} ${_sample_work}/art ${_sample_work}/VIS ${_sample_work}/EXFADE
     ${_sample_work}/STR ${_sample_work}/_SE ${_sample_work}/VCE ${_sample_work}/TAK)

set(_sample_missing "")
foreach(tool velmora-pack velmora-pic velmora-art velmora-tone velmora-asm)
  if(NOT TARGET ${tool})
    list(APPEND _sample_missing ${tool})
  endif()
endforeach()
if(_sample_missing)
  message(STATUS "The sample game is not built: missing ${_sample_missing}")
  return()
endif()

# Pictures: a description drawn by velmora-art, turned into a packed picture by velmora-pic.
set(_sample_pictures "")
set(_sample_masks "")
file(GLOB _sample_art CONFIGURE_DEPENDS ${_sample_src}/art/*.txt)
foreach(desc IN LISTS _sample_art)
  get_filename_component(name ${desc} NAME_WE)
  if(name MATCHES "^EF")
    set(out ${_sample_work}/EXFADE/${name}.op2)
    list(APPEND _sample_masks ${out})
  else()
    set(out ${_sample_work}/VIS/${name}.op2)
    list(APPEND _sample_pictures ${out})
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND velmora-art ${desc} ${_sample_work}/art/${name}.pam
    COMMAND velmora-pic ${_sample_work}/art/${name}.pam ${out} --lzss
    DEPENDS ${desc} velmora-art velmora-pic
    COMMENT "Sample picture ${name}"
    VERBATIM)
endforeach()

# Music, effects and voices: one velmora-tone line each in sound/tones.txt.
set(_sample_sounds_STR "")
set(_sample_sounds__SE "")
set(_sample_sounds_VCE "")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_sample_src}/sound/tones.txt)
file(STRINGS ${_sample_src}/sound/tones.txt _sample_tone_lines)
foreach(line IN LISTS _sample_tone_lines)
  if(line MATCHES "^[ \t]*#" OR line MATCHES "^[ \t]*$")
    continue()
  endif()
  separate_arguments(words UNIX_COMMAND "${line}")
  list(POP_FRONT words file)
  get_filename_component(folder ${file} DIRECTORY)
  set(out ${_sample_work}/${file}.ogg)
  list(APPEND _sample_sounds_${folder} ${out})
  add_custom_command(OUTPUT ${out}
    COMMAND velmora-tone ${words} -o ${out}
    DEPENDS velmora-tone ${_sample_src}/sound/tones.txt
    COMMENT "Sample sound ${file}"
    VERBATIM)
endforeach()

# Scripts: every story file, assembled together so labels may cross files.
file(GLOB _sample_story CONFIGURE_DEPENDS ${_sample_src}/story/TAK*.txt)
set(_sample_scripts "")
foreach(src IN LISTS _sample_story)
  get_filename_component(name ${src} NAME_WE)
  list(APPEND _sample_scripts ${_sample_work}/TAK/${name}.BIN)
endforeach()
add_custom_command(OUTPUT ${_sample_scripts}
  COMMAND velmora-asm -d ${_sample_work} ${_sample_story}
  DEPENDS ${_sample_story} velmora-asm
  COMMENT "Sample scripts"
  VERBATIM)

# The archives.
function(_velmora_sample_pack archive)
  cmake_parse_arguments(ARG "LZSS" "" "FILES" ${ARGN})
  set(flags "")
  if(ARG_LZSS)
    set(flags --lzss)
  endif()
  add_custom_command(OUTPUT ${VELMORA_SAMPLE_DIR}/${archive}
    COMMAND velmora-pack create ${flags} ${VELMORA_SAMPLE_DIR}/${archive} ${ARG_FILES}
    DEPENDS velmora-pack ${ARG_FILES}
    COMMENT "Sample archive ${archive}"
    VERBATIM)
endfunction()
_velmora_sample_pack(data0.pak FILES ${_sample_sounds_STR})
_velmora_sample_pack(data1.pak FILES ${_sample_sounds__SE})
_velmora_sample_pack(data2.pak FILES ${_sample_sounds_VCE} ${_sample_src}/sound/VOICELIST.txt)
_velmora_sample_pack(data3.pak FILES)
_velmora_sample_pack(data4.pak FILES ${_sample_pictures})
_velmora_sample_pack(data5.pak LZSS FILES ${_sample_scripts})
_velmora_sample_pack(system.pak FILES ${_sample_masks})

set(_sample_archives "")
foreach(a data0.pak data1.pak data2.pak data3.pak data4.pak data5.pak system.pak)
  list(APPEND _sample_archives ${VELMORA_SAMPLE_DIR}/${a})
endforeach()
add_custom_target(sample ALL DEPENDS ${_sample_archives})
