# FuzzCorpus.LeaksOfOursAreReported: the leak check of the sound harness holds with either of
# the sanitizer's unwinders. With each, the corpus (broken Ogg files whose opens the Vorbis
# libraries leak among them) replays without a report, and the same harness with one leak of
# ours added (a decoder dropped without being cleared) fails with the leak report.
# Arguments: REPLAY, PROBE (the two harness programs), CORPUS, SUPPRESSIONS.
if(NOT EXISTS ${CORPUS}/chained-ogg-leak.ogg OR NOT EXISTS ${CORPUS}/vorbisfile-header-leak.ogg)
  message(FATAL_ERROR "the corpus has lost the files whose opens the Vorbis libraries leak")
endif()
foreach(fast IN ITEMS 1 0)
  set(options ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=${fast} LSAN_OPTIONS=suppressions=${SUPPRESSIONS})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${options} ${REPLAY} ${CORPUS}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR output MATCHES "LeakSanitizer")
    message(FATAL_ERROR "fast_unwind_on_malloc=${fast}: the corpus replay failed (exit ${result}):\n${output}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${options} ${PROBE} ${CORPUS}/tone.ogg
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT output MATCHES "leak probe: a decoder dropped")
    message(FATAL_ERROR "fast_unwind_on_malloc=${fast}: the probe did not make its leak:\n${output}")
  endif()
  if(result EQUAL 0 OR NOT output MATCHES "ERROR: LeakSanitizer: detected memory leaks")
    message(FATAL_ERROR "fast_unwind_on_malloc=${fast}: a leak of ours was not reported (exit ${result}):\n${output}")
  endif()
  message("fast_unwind_on_malloc=${fast}: the corpus replays clean; the probe's leak is reported")
endforeach()
