# Run after a test program is built (see VyTestSuites.cmake): lists its tests and writes the
# CTest file that registers them, one CTest per suite (or part of a suite), or one per test.
execute_process(
  COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${status}):\n${listing}\n${errors}")
endif()

# The listing: "Suite." lines, each followed by its "  Test" lines; parameterised names carry
# a "  # GetParam() = ..." remark, which is not part of the name.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set("tests_${suite}")
  elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_")
      list(APPEND "tests_${suite}" "${test}")
    endif()
  endif()
endforeach()

string(REPLACE "|" ";" properties "${PROPERTIES}")
set(common_properties WORKING_DIRECTORY "${WORKING_DIRECTORY}" LABELS "${LABEL}"
  SKIP_RETURN_CODE ${SKIPPED_STATUS})
set(environment "VY_TEST_SKIPPED_STATUS=${SKIPPED_STATUS}")
# An ENVIRONMENT among the properties given joins the one above.
list(FIND properties ENVIRONMENT at)
if(at GREATER -1)
  math(EXPR value_at "${at} + 1")
  list(GET properties ${value_at} extra)
  list(APPEND environment "${extra}")
  list(REMOVE_AT properties ${value_at} ${at})
endif()

set(content "")
macro(add_one name filter)
  string(APPEND content "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n")
  set(props "")
  foreach(p IN LISTS common_properties properties)
    string(APPEND props " [==[${p}]==]")
  endforeach()
  # One bracket argument: its ';' keep the variables apart in the property's list.
  string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES${props} ENVIRONMENT [==[${environment}]==])\n")
endmacro()

foreach(suite IN LISTS suites)
  set(tests ${tests_${suite}})
  list(LENGTH tests count)
  if(count EQUAL 0)
    continue()
  endif()
  if(ONE_TEST_EACH)
    foreach(test IN LISTS tests)
      add_one("${suite}.${test}" "${suite}.${test}")
    endforeach()
  elseif(count LESS_EQUAL PER_CTEST)
    add_one("${suite}" "${suite}.*")
  else()
    # Parts of at most PER_CTEST tests, named by their number.
    set(part 0)
    set(filter "")
    set(in_part 0)
    foreach(test IN LISTS tests)
      string(APPEND filter "${suite}.${test}:")
      math(EXPR in_part "${in_part} + 1")
      if(in_part EQUAL PER_CTEST)
        math(EXPR part "${part} + 1")
        string(REGEX REPLACE ":$" "" filter "${filter}")
        add_one("${suite}.${part}" "${filter}")
        set(filter "")
        set(in_part 0)
      endif()
    endforeach()
    if(in_part GREATER 0)
      math(EXPR part "${part} + 1")
      string(REGEX REPLACE ":$" "" filter "${filter}")
      add_one("${suite}.${part}" "${filter}")
    endif()
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
