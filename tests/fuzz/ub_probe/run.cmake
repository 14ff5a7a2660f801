# FuzzBuild.HaltsOnUndefinedBehaviour: a fuzz run that meets undefined behaviour must fail,
# since scripts/fuzz judges a run by its exit code. Builds the probe harness with clang and
# the fuzz build's flags, runs it on inputs that reach each fault, and expects each run to
# stop with the sanitizer's report. Skips (with the reason) where clang is not installed.
# Arguments: VY_SOURCE_DIR, PROBE_BINARY_DIR, GENERATOR.
find_program(CLANGXX NAMES clang++)
if(NOT CLANGXX)
  message("SKIP: clang++ is not installed (scripts/fuzz installs it)")
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${VY_SOURCE_DIR}/tests/fuzz/ub_probe -B ${PROBE_BINARY_DIR}
                        -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CLANGXX} -DVY_SOURCE_DIR=${VY_SOURCE_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the probe failed:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${PROBE_BINARY_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building the probe failed:\n${output}")
endif()
foreach(case IN ITEMS "i+:signed integer overflow" "f+:is outside the range of representable values")
  string(REPLACE ":" ";" parts "${case}")
  list(GET parts 0 input)
  list(GET parts 1 report)
  file(WRITE ${PROBE_BINARY_DIR}/input "${input}")
  execute_process(COMMAND ${PROBE_BINARY_DIR}/ub_probe ${PROBE_BINARY_DIR}/input
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT output MATCHES "runtime error: [^\n]*${report}")
    message(FATAL_ERROR "input '${input}' did not reach the probe's fault:\n${output}")
  endif()
  if(result EQUAL 0)
    message(FATAL_ERROR "undefined behaviour ('${report}') did not fail the fuzz run:\n${output}")
  endif()
  message("input '${input}': the run stopped at the report (exit ${result})")
endforeach()
