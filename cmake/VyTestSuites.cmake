# vy_add_test_suites(TARGET WORKING_DIRECTORY dir LABEL label [ONE_TEST_EACH] [PROPERTIES ...]):
# registers a GoogleTest program with CTest, one CTest per test suite of the program (a suite
# of more than VY_TESTS_PER_CTEST tests is cut into parts "Suite.1", "Suite.2", ...), or one per
# test with ONE_TEST_EACH (for programs whose every test boots a whole game, where a start of
# the program costs nothing beside the test).
#
# Why not one CTest per test: every start of a sanitized test program costs about half a
# second before its first test runs (the sanitizers' set-up of a large program and their leak
# scan at its end), which for most tests is many times the test itself.
#
# The list of tests is read from the program once it is built (as gtest_discover_tests does).
# A CTest in which every test was skipped (an optional tool missing) is reported as skipped:
# the test programs' main returns VY_TEST_SKIPPED_STATUS then.
set(VY_TESTS_PER_CTEST 16)
set(VY_TEST_SKIPPED_STATUS 77)
set(_vy_test_suites_script "${CMAKE_CURRENT_LIST_DIR}/VyTestSuitesAdd.cmake")

function(vy_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ONE_TEST_EACH" "WORKING_DIRECTORY;LABEL" "PROPERTIES")
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(one_each 0)
  if(arg_ONE_TEST_EACH)
    set(one_each 1)
  endif()
  # The properties travel to the script as one ';'-free argument.
  string(REPLACE ";" "|" properties "${arg_PROPERTIES}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
      "-DPROGRAM=$<TARGET_FILE:${target}>"
      "-DWORKING_DIRECTORY=${arg_WORKING_DIRECTORY}"
      "-DLABEL=${arg_LABEL}"
      "-DONE_TEST_EACH=${one_each}"
      "-DPER_CTEST=${VY_TESTS_PER_CTEST}"
      "-DSKIPPED_STATUS=${VY_TEST_SKIPPED_STATUS}"
      "-DPROPERTIES=${properties}"
      "-DCTEST_FILE=${ctest_file}"
      -P "${_vy_test_suites_script}"
    BYPRODUCTS "${ctest_file}"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
