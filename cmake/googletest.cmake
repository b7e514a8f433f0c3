# add_googletest(NAME test COMMAND target [ARG...])
#
# The one way a GoogleTest program becomes a ctest entry, on every platform
# and under any emulator (Wine, QEMU). The entry runs the program through
# run_googletest.cmake, which passes it only when the program reached its
# end and said so: exit status 0, GoogleTest's closing summary with at least
# one test, every test counted as passed or skipped, and no failure line. An
# exit status alone is not trusted: under an emulator a crashed program can
# end with 0. The entry shows as skipped only when the runner found every one
# of its tests skipped; a skip never hides a failure or a crash beside it.
# Set ENVIRONMENT on the entry as usual, but no skip rule or
# PASS_REGULAR_EXPRESSION of its own: ctest lets either overrule the verdict
# (tests/cmake/check_verdict_rules.py refuses them).

set(GOOGLETEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run_googletest.cmake)
# The runner's verdicts; only it can write them (run_googletest.cmake).
set(GOOGLETEST_FAILED "run_googletest: FAILED")
set(GOOGLETEST_SKIPPED "run_googletest: skipped: all [0-9]+ tests ran to the end and were skipped")

function(add_googletest)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME" "COMMAND")
  if(NOT arg_NAME OR NOT arg_COMMAND)
    message(FATAL_ERROR "add_googletest: NAME and COMMAND are required")
  endif()
  list(POP_FRONT arg_COMMAND program)
  if(NOT TARGET ${program})
    message(FATAL_ERROR "add_googletest: ${program} is not a target of this build")
  endif()
  get_target_property(emulator ${program} CROSSCOMPILING_EMULATOR)
  if(NOT emulator)
    set(emulator "")
  endif()
  add_test(NAME ${arg_NAME}
    COMMAND ${CMAKE_COMMAND} -P ${GOOGLETEST_RUNNER} -- ${emulator} $<TARGET_FILE:${program}>
            ${arg_COMMAND})
  # The runner's own verdict, and GoogleTest's failure lines, whatever the status.
  set_tests_properties(${arg_NAME} PROPERTIES
    FAIL_REGULAR_EXPRESSION "${GOOGLETEST_FAILED};\\[  FAILED  \\]"
    SKIP_REGULAR_EXPRESSION "${GOOGLETEST_SKIPPED}")
endfunction()
