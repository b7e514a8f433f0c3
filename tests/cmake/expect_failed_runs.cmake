# Runs one ctest entry RUNS times through ctest itself and passes only when
# ctest reported it failed in every run: the entry is judged as every entry
# of `make check` is.
# usage: cmake -DCTEST=ctest -DTEST_DIR=dir -DTEST_NAME=name -DRUNS=n -P expect_failed_runs.cmake

foreach(var CTEST TEST_DIR TEST_NAME RUNS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "expect_failed_runs: ${var} is not set")
  endif()
endforeach()
# until-pass stops at the first run that passes, so a run that slips through
# leaves ctest's verdict at passed.
execute_process(
  COMMAND ${CTEST} --test-dir ${TEST_DIR} -R "^${TEST_NAME}$" --repeat until-pass:${RUNS}
          --output-on-failure
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
string(REGEX MATCHALL "Test +#[0-9]+: ${TEST_NAME} [.]+[*]+Failed" failures "${output}")
list(LENGTH failures failed)
if(status STREQUAL "0" OR NOT output MATCHES "0% tests passed, 1 tests failed out of 1\n"
   OR NOT failed EQUAL RUNS)
  message(FATAL_ERROR "expect_failed_runs: FAILED: ${TEST_NAME} was reported failed in "
                      "${failed} of ${RUNS} runs (ctest status ${status})")
endif()
message("expect_failed_runs: ${TEST_NAME} reported failed in ${failed} of ${RUNS} runs")
