# FuzzCorpus.HangsAndSwellsFailTheReplay: the corpus replay fails on an input that runs past its
# time limit or takes the program past its memory cap, naming the input, and passes otherwise.
# Arguments: PROBE (the probe harness linked with the replay), WORK (a scratch folder).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(name IN ITEMS fine hang swell)
  file(WRITE ${WORK}/${name} "${name}")
endforeach()
# The inputs that end are given time to spare on a loaded machine; the hang only the least.
set(limits VY_REPLAY_SECONDS=60 VY_REPLAY_MEGABYTES=200)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${limits} ${PROBE} ${WORK}/fine
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "an input within the caps failed the replay (exit ${result}):\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env VY_REPLAY_SECONDS=2 VY_REPLAY_MEGABYTES=200 ${PROBE} ${WORK}/hang
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0 OR NOT output MATCHES "hang ran past its time limit")
  message(FATAL_ERROR "a hanging input did not fail the replay (exit ${result}):\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${limits} ${PROBE} ${WORK}/swell
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0 OR NOT output MATCHES "swell took the program to [0-9]+ MB, past its cap of 200")
  message(FATAL_ERROR "a swelling input did not fail the replay (exit ${result}):\n${output}")
endif()
message("the replay fails on a hang and on a swell, and passes within its caps")
