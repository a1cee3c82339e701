# Every target of the project compiles with the same warning set; the ci preset
# turns warnings into errors through CMAKE_COMPILE_WARNING_AS_ERROR.
function(grim_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  endif()
endfunction()
