# The rooms: each library sees its own room whole and, of the rooms below,
# only the public headers of the libraries it links. Sources include as
# "room/Header.h"; the include path of a target is a folder of links that
# holds just what that target may reach, so an include across the rooms'
# order, or of another room's private header, does not compile.
#
#   spyr_room(<target> <room> [PUBLIC <header>...])
#
# <room> is the folder under the source root. PUBLIC names the headers that
# targets linking <target> may include; a public header includes only
# public headers (its own room's, or those of what <target> links).
set(SPYR_ROOMS_DIR ${PROJECT_BINARY_DIR}/rooms)

function(spyr_room target room)
  cmake_parse_arguments(arg "" "" "PUBLIC" ${ARGN})
  set(whole ${SPYR_ROOMS_DIR}/whole/${room})
  if(NOT IS_SYMLINK ${whole}/${room})
    file(MAKE_DIRECTORY ${whole})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${room} ${whole}/${room} SYMBOLIC)
  endif()
  target_include_directories(${target} PRIVATE ${whole})

  set(face ${SPYR_ROOMS_DIR}/${target})
  file(REMOVE_RECURSE ${face})
  foreach(header IN LISTS arg_PUBLIC)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${room}/${header})
      message(FATAL_ERROR "spyr_room(${target}): no header ${room}/${header}")
    endif()
    file(MAKE_DIRECTORY ${face}/${room})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${room}/${header} ${face}/${room}/${header} SYMBOLIC)
  endforeach()
  if(arg_PUBLIC)
    target_include_directories(${target} INTERFACE ${face})
  endif()
endfunction()
