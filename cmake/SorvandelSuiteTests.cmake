# Read by CTest before it runs the tests (a test include file): adds one test per test suite of a test
# executable, each running its suite's tests in one process. Starting a sanitizer-instrumented Qt process
# costs more than most of our tests, so a process per test would spend most of a run starting processes.
# The caller sets SORVANDEL_SUITE_BINARY, SORVANDEL_SUITE_PREFIX, SORVANDEL_SUITE_CMAKE,
# SORVANDEL_SUITE_ENVIRONMENT and SORVANDEL_SUITE_CACHE. The suites are listed again only when the
# executable is newer than the list.
if(NOT EXISTS "${SORVANDEL_SUITE_BINARY}")
  # Not built: a test that fails and says so, rather than a run without these tests.
  add_test("${SORVANDEL_SUITE_PREFIX}/NOT_BUILT" "${SORVANDEL_SUITE_BINARY}")
  return()
endif()
if(NOT EXISTS "${SORVANDEL_SUITE_CACHE}" OR "${SORVANDEL_SUITE_BINARY}" IS_NEWER_THAN "${SORVANDEL_SUITE_CACHE}")
  execute_process(
    COMMAND "${SORVANDEL_SUITE_CMAKE}" -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            "${SORVANDEL_SUITE_BINARY}" --gtest_list_tests
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status
    TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${SORVANDEL_SUITE_BINARY} failed (${status}):\n${listing}")
  endif()
  set(suites)
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # A suite's line ends its name with "." (a typed suite adds a comment); a test's line is indented.
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT suites)
    message(FATAL_ERROR "${SORVANDEL_SUITE_BINARY} lists no tests")
  endif()
  file(WRITE "${SORVANDEL_SUITE_CACHE}" "${suites}")
endif()
file(READ "${SORVANDEL_SUITE_CACHE}" suites)
foreach(suite IN LISTS suites)
  set(name "${SORVANDEL_SUITE_PREFIX}/${suite}")
  add_test("${name}" "${SORVANDEL_SUITE_BINARY}" "--gtest_filter=${suite}.*")
  # A suite gets the time its longest tests take together on a loaded machine.
  set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${SORVANDEL_SUITE_ENVIRONMENT}" TIMEOUT 1500)
endforeach()
