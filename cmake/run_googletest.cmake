# Runs a GoogleTest program and passes only when it ran to its end.
# usage: cmake -P run_googletest.cmake -- [EMULATOR...] PROGRAM [ARG...]
# (add_googletest in googletest.cmake writes this command line.)
#
# Its verdict is its last line, and only it can write one: the program's own
# output is shown with every "run_googletest:" in it defused.
#   run_googletest: passed: ...     exit 0
#   run_googletest: skipped: ...    exit 0; every test ran to the closing
#                                   summary and every one was skipped
#   run_googletest: FAILED: ...     exit 1; anything else
# (A script run by cmake -P can end only with status 0 or 1 before CMake
# 3.29, so the skip is a verdict line, which the entry's skip rule matches.)

set(command)
set(take OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(take)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(take ON)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "run_googletest: FAILED: no program given")
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE status
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
# Everything the program wrote, for ctest's log and --output-on-failure; no
# line of it can pass for the verdict.
string(REPLACE "run_googletest:" "run_googletest (the program's words):" shown "${output}")
message("${shown}")

# GoogleTest's closing summary: "[==========] N tests from M test suites ran.",
# "[  PASSED  ] K tests." and, when some were, "[  SKIPPED ] S tests, listed
# below:" with their names.
set(problems)
if(NOT status STREQUAL "0")
  list(APPEND problems "exit status ${status}")
endif()
if(output MATCHES "\\[==========\\] ([0-9]+) tests? from [0-9]+ test suites? ran\\.")
  set(ran ${CMAKE_MATCH_1})
  if(ran EQUAL 0)
    list(APPEND problems "no test ran (a filter that matches nothing?)")
  endif()
  if(output MATCHES "\n\\[  PASSED  \\] ([0-9]+) tests?\\.")
    set(passed ${CMAKE_MATCH_1})
  else()
    set(passed 0)
    list(APPEND problems "no \"[  PASSED  ]\" line after the summary")
  endif()
  set(skipped 0)
  set(skipped_names)
  if(output MATCHES "\n\\[  SKIPPED \\] ([0-9]+) tests?[,.]([^\n]*\n(.*))?")
    set(skipped ${CMAKE_MATCH_1})
    # The names GoogleTest lists after the count, one a line (with a
    # carriage return under Wine).
    string(REGEX MATCHALL "\\[  SKIPPED \\] [^ \r\n]+\r?\n" listed "${CMAKE_MATCH_3}")
    foreach(line IN LISTS listed)
      string(REGEX REPLACE "^\\[  SKIPPED \\] ([^ \r\n]+)\r?\n$" "\\1" line "${line}")
      list(APPEND skipped_names "${line}")
    endforeach()
  endif()
  math(EXPR accounted "${passed} + ${skipped}")
  if(NOT accounted EQUAL ran)
    list(APPEND problems "${ran} ran but only ${passed} passed and ${skipped} were skipped")
  endif()
else()
  list(APPEND problems "no closing summary: the program did not reach its end")
endif()
if(output MATCHES "\\[  FAILED  \\]")
  list(APPEND problems "a test failed")
endif()

if(problems)
  list(JOIN problems "; " why)
  message(FATAL_ERROR "run_googletest: FAILED: ${why}")
endif()
list(JOIN skipped_names ", " skipped_names)
if(passed EQUAL 0)
  message("run_googletest: skipped: all ${ran} tests ran to the end and were skipped: ${skipped_names}")
elseif(skipped GREATER 0)
  message("run_googletest: passed: ${ran} tests ran to the end, ${passed} passed, ${skipped} skipped: "
          "${skipped_names}")
else()
  message("run_googletest: passed: ${ran} tests ran to the end and passed")
endif()
