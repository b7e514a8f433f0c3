# Runs one ctest entry RUNS times through ctest itself and passes only when
# ctest gave it the verdict EXPECT (failed, skipped or passed) in every run:
# the entry is judged as every entry of `make check` is. With SHOWS, the
# entry's output must match that regular expression in every run as well.
# usage: cmake -DCTEST=ctest -DTEST_DIR=dir -DTEST_NAME=name -DRUNS=n -DEXPECT=verdict
#              [-DSHOWS=regex] -P expect_runs.cmake

foreach(var CTEST TEST_DIR TEST_NAME RUNS EXPECT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "expect_runs: FAILED: ${var} is not set")
  endif()
endforeach()
# ctest's word for each verdict on the entry's result line, and what its
# closing summary says of one entry. Each run is a ctest run of its own: ctest's
# --repeat stops at the first skip.
if(EXPECT STREQUAL "failed")
  set(word "[*]+Failed")
  set(summary "0% tests passed, 1 tests failed out of 1\n")
elseif(EXPECT STREQUAL "skipped")
  set(word "[*]+Skipped")
  set(summary "100% tests passed, 0 tests failed out of 1\n.*The following tests did not run:\n[^\n]*${TEST_NAME} [(]Skipped[)]\n")
elseif(EXPECT STREQUAL "passed")
  set(word " +Passed")
  set(summary "100% tests passed, 0 tests failed out of 1\n")
else()
  message(FATAL_ERROR "expect_runs: FAILED: EXPECT is failed, skipped or passed, not ${EXPECT}")
endif()
set(problems)
set(matched 0)
foreach(run RANGE 1 ${RUNS})
  execute_process(
    COMMAND ${CTEST} --test-dir ${TEST_DIR} -R "^${TEST_NAME}$" --output-on-failure -V
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  message("-- run ${run} of ${RUNS}\n${output}")
  set(wrong)
  if(NOT output MATCHES "Test +#[0-9]+: ${TEST_NAME} [.]+${word} ")
    list(APPEND wrong "not reported ${EXPECT}")
  endif()
  if(NOT output MATCHES "${summary}")
    list(APPEND wrong "ctest's summary is not that of one ${EXPECT} entry")
  endif()
  if((EXPECT STREQUAL "failed" AND status STREQUAL "0")
     OR (NOT EXPECT STREQUAL "failed" AND NOT status STREQUAL "0"))
    list(APPEND wrong "ctest ended with status ${status}")
  endif()
  if(DEFINED SHOWS AND NOT output MATCHES "${SHOWS}")
    list(APPEND wrong "its output does not show '${SHOWS}'")
  endif()
  if(wrong)
    list(JOIN wrong ", " wrong)
    list(APPEND problems "run ${run}: ${wrong}")
  else()
    math(EXPR matched "${matched} + 1")
  endif()
endforeach()
if(problems)
  list(JOIN problems "; " why)
  message(FATAL_ERROR "expect_runs: FAILED: ${TEST_NAME} was reported ${EXPECT} in ${matched} of "
                      "${RUNS} runs: ${why}")
endif()
message("expect_runs: ${TEST_NAME} reported ${EXPECT} in ${matched} of ${RUNS} runs")
