cmake_minimum_required(VERSION 3.25)
# The test of cmake/layers.cmake: configures the project beside this file
# once per case and checks the outcome.
#   cmake -DWORK=<scratch folder> -DGENERATOR=<generator> -P run.cmake
# Each case: LAYER_CASE, GRIM_LAYER_CHECK, whether the configure step must
# succeed, and a pattern its output must hold ("" for none).
set(cases
  "clean|error|ok|"
  "clean|warn|ok|"
  "direct|error|fail|fmt_low -> platform"
  "direct|warn|ok|layer check: .*fmt_low -> platform"
  "through|error|fail|fmt_high -> fmt_low -> platform"
  "link_only|error|fail|fmt_low -> helper -> platform"
  "alias|error|fail|fmt_high -> platform"
  "interface|error|fail|fmt_low -> bridge -> platform"
  "missing|error|fail|fmt_gone: no such target"
)
set(failures "")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 layer_case)
  list(GET fields 1 mode)
  list(GET fields 2 expected)
  list(GET fields 3 pattern)
  set(build "${WORK}/${layer_case}-${mode}")
  file(REMOVE_RECURSE "${build}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${build} -G ${GENERATOR}
            -DLAYER_CASE=${layer_case} -DGRIM_LAYER_CHECK=${mode}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(text "${out}${err}")
  if(status EQUAL 0)
    set(outcome ok)
  else()
    set(outcome fail)
  endif()
  if(NOT outcome STREQUAL expected)
    string(APPEND failures "\n${layer_case} (${mode}): configure gave ${outcome}, expected ${expected}:\n${text}")
  elseif(pattern AND NOT text MATCHES "${pattern}")
    string(APPEND failures "\n${layer_case} (${mode}): the output lacks '${pattern}':\n${text}")
  elseif(NOT pattern AND text MATCHES "layer check")
    string(APPEND failures "\n${layer_case} (${mode}): a report where none was due:\n${text}")
  else()
    message(STATUS "${layer_case} (${mode}): ${outcome}, as expected")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "the layer check failed its cases:${failures}")
endif()
