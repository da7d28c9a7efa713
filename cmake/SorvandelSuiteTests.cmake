# Read by CTest before it runs the tests (a test include file): adds one test per test suite of a test
# executable, each running its suite's tests in one process. Starting a sanitizer-instrumented Qt process
# costs more than most of our tests, so a process per test would spend most of a run starting processes.
# A suite named in SORVANDEL_SUITE_SPLIT (as PREFIX/SUITE) runs as one test per test of it instead: a suite that takes
# minutes would otherwise hold one processor to the end of a run while the others have nothing left.
# SORVANDEL_SUITE_COSTS gives tests their COST as NAME=SECONDS (a suite's name stands for each of its
# tests when it is split): CTest starts the costliest first.
# A test of a suite named in SORVANDEL_SUITE_PARTED (as PREFIX/SUITE; split too) divides its own work into
# parts (tests/support/TestPart.h): one whose cost is above SORVANDEL_SUITE_PART_SECONDS is run as the
# fewest tests that keep each part's cost within it ("NAME/part_INDEX_of_COUNT", with
# SORVANDEL_TEST_PART=INDEX/COUNT in its environment), each costing its share, so that no one test holds a
# processor for minutes.
# The caller sets SORVANDEL_SUITE_BINARY, SORVANDEL_SUITE_PREFIX, SORVANDEL_SUITE_CMAKE,
# SORVANDEL_SUITE_ENVIRONMENT, SORVANDEL_SUITE_CACHE, SORVANDEL_SUITE_SPLIT, SORVANDEL_SUITE_COSTS,
# SORVANDEL_SUITE_PARTED and SORVANDEL_SUITE_PART_SECONDS. The tests are listed again only when the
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
  file(WRITE "${SORVANDEL_SUITE_CACHE}" "${listing}")
endif()
file(STRINGS "${SORVANDEL_SUITE_CACHE}" lines)

# The units of the run, in the listing's order: a suite's name ("Suite"), or a test's ("Suite.Test") for a
# split suite.
set(units)
set(split -1)
foreach(line IN LISTS lines)
  # A suite's line ends its name with "." (a typed suite adds a comment); a test's line is indented (a
  # parameterised test adds a comment).
  # (No IN_LIST: CTest reads this file without the project's policies.)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(FIND SORVANDEL_SUITE_SPLIT "${SORVANDEL_SUITE_PREFIX}/${suite}" split)
    if(split EQUAL -1)
      list(APPEND units "${suite}")
    endif()
  elseif(line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)( .*)?$" AND NOT split EQUAL -1)
    list(APPEND units "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT units)
  message(FATAL_ERROR "${SORVANDEL_SUITE_BINARY} lists no tests")
endif()

foreach(unit IN LISTS units)
  set(name "${SORVANDEL_SUITE_PREFIX}/${unit}")
  string(REGEX REPLACE "\\..*" "" suite "${unit}")
  if(unit STREQUAL suite)
    set(filter "${suite}.*")
  else()
    set(filter "${unit}")
  endif()
  set(cost 0)
  foreach(entry IN LISTS SORVANDEL_SUITE_COSTS)
    string(REGEX REPLACE "=[0-9]+$" "" costed "${entry}")
    if(costed STREQUAL name OR costed STREQUAL "${SORVANDEL_SUITE_PREFIX}/${suite}")
      string(REGEX REPLACE "^.*=" "" cost "${entry}")
    endif()
  endforeach()
  set(parts 1)
  list(FIND SORVANDEL_SUITE_PARTED "${SORVANDEL_SUITE_PREFIX}/${suite}" parted)
  if(NOT parted EQUAL -1 AND cost GREATER SORVANDEL_SUITE_PART_SECONDS)
    math(EXPR parts "(${cost} + ${SORVANDEL_SUITE_PART_SECONDS} - 1) / ${SORVANDEL_SUITE_PART_SECONDS}")
  endif()
  if(parts EQUAL 1)
    add_test("${name}" "${SORVANDEL_SUITE_BINARY}" "--gtest_filter=${filter}")
    # A suite gets the time its longest tests take together on a loaded machine.
    set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${SORVANDEL_SUITE_ENVIRONMENT}" TIMEOUT 1500 COST
                                              "${cost}")
    continue()
  endif()
  math(EXPR part_cost "(${cost} + ${parts} - 1) / ${parts}")
  foreach(part RANGE 1 ${parts})
    set(part_name "${name}/part_${part}_of_${parts}")
    add_test("${part_name}" "${SORVANDEL_SUITE_BINARY}" "--gtest_filter=${filter}")
    set_tests_properties("${part_name}" PROPERTIES
      ENVIRONMENT "${SORVANDEL_SUITE_ENVIRONMENT};SORVANDEL_TEST_PART=${part}/${parts}" TIMEOUT 1500
      COST "${part_cost}")
  endforeach()
endforeach()
