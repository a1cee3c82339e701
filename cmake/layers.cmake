# The layer rule of the tree: a format library reaches none of the libraries
# above it (the platform seam, the programs), neither directly nor through
# another library that it links.
#
#   grim_check_layers(FORMATS target... FORBIDDEN target...)
#     at the end of the configure step, walks the LINK_LIBRARIES and
#     INTERFACE_LINK_LIBRARIES of every FORMATS target, and of every target
#     they reach, and reports each FORBIDDEN target reached with the chain
#     of links that reaches it ("grim_ssh -> grim_tga -> grim_platform").
#
# GRIM_LAYER_CHECK says what a report is: "error" stops the configure step,
# "warn" lets it go on with a warning.
set(GRIM_LAYER_CHECK error CACHE STRING "What a format library that links a forbidden one is: error or warn")
set_property(CACHE GRIM_LAYER_CHECK PROPERTY STRINGS error warn)

# The targets that one link item names: a target name as it is, an alias as
# the target it stands for, the target inside $<LINK_ONLY:...> (how a static
# library records a private link) and $<BUILD_INTERFACE:...>; everything
# else (flags, files, other generator expressions, the "::@" markers of a
# link made from another folder) names none.
function(_grim_layer_link_target item out)
  set(name "")
  if(item MATCHES "^\\$<(LINK_ONLY|BUILD_INTERFACE):([^$<>]+)>$")
    set(item "${CMAKE_MATCH_2}")
  endif()
  if(NOT item MATCHES "^::@" AND NOT item MATCHES "[$<>]" AND TARGET "${item}")
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      set(item "${aliased}")
    endif()
    set(name "${item}")
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# The targets that `target` links, directly.
function(_grim_layer_links target out)
  set(found "")
  get_target_property(type "${target}" TYPE)
  set(properties INTERFACE_LINK_LIBRARIES)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    list(APPEND properties LINK_LIBRARIES)
  endif()
  foreach(property IN LISTS properties)
    get_target_property(items "${target}" ${property})
    if(NOT items)
      continue()
    endif()
    foreach(item IN LISTS items)
      _grim_layer_link_target("${item}" name)
      if(name)
        list(APPEND found "${name}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The forbidden targets that `format` reaches, breadth first (so each with
# its shortest chain): one line "format -> ... -> forbidden" each.
function(_grim_layer_violations format forbidden out)
  set(lines "")
  set(queue "${format}")
  set(seen "${format}")
  # The chain of each target seen is in chain_<its place in `seen`>
  # (imported targets hold "::", which a variable name cannot).
  set(count 0)
  set(chain_0 "${format}")
  while(queue)
    list(POP_FRONT queue current)
    list(FIND seen "${current}" current_number)
    _grim_layer_links("${current}" links)
    foreach(next IN LISTS links)
      if(next IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${next}")
      math(EXPR count "${count} + 1")
      set(chain_${count} "${chain_${current_number}} -> ${next}")
      if(next IN_LIST forbidden)
        list(APPEND lines "${chain_${count}}")
      else()
        list(APPEND queue "${next}")
      endif()
    endforeach()
  endwhile()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(_grim_check_layers_now)
  cmake_parse_arguments(ARG "" "" "FORMATS;FORBIDDEN" ${ARGN})
  set(report "")
  foreach(format IN LISTS ARG_FORMATS)
    if(NOT TARGET "${format}")
      string(APPEND report "\n  ${format}: no such target")
      continue()
    endif()
    _grim_layer_violations("${format}" "${ARG_FORBIDDEN}" lines)
    foreach(line IN LISTS lines)
      string(APPEND report "\n  ${line}")
    endforeach()
  endforeach()
  if(report STREQUAL "")
    return()
  endif()
  set(text "layer check: a format library links a library above it:${report}")
  if(GRIM_LAYER_CHECK STREQUAL "error")
    message(FATAL_ERROR "${text}")
  else()
    message(WARNING "${text}\n(GRIM_LAYER_CHECK=warn; with error this stops the configure step)")
  endif()
endfunction()

function(grim_check_layers)
  cmake_parse_arguments(ARG "" "" "FORMATS;FORBIDDEN" ${ARGN})
  if(NOT ARG_FORMATS OR NOT ARG_FORBIDDEN OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "grim_check_layers(FORMATS target... FORBIDDEN target...)")
  endif()
  if(NOT GRIM_LAYER_CHECK MATCHES "^(error|warn)$")
    message(FATAL_ERROR "GRIM_LAYER_CHECK must be error or warn, not '${GRIM_LAYER_CHECK}'")
  endif()
  # The links are known only once every folder has been read.
  cmake_language(EVAL CODE "
    cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _grim_check_layers_now
      FORMATS ${ARG_FORMATS} FORBIDDEN ${ARG_FORBIDDEN})")
endfunction()
