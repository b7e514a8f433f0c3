#!/usr/bin/env bash
# The steps protocol itself (tests/support/steps.sh) and its wrappers of
# ctest and pytest (tests/support/run-ctest.sh, run-pytest.sh): suites that
# pass, fail, skip, stop early or nest, and ctest and pytest runs with every
# kind of ending, each against the closing line and status it must give. This test keeps its own count, so that a
# broken steps.sh cannot vouch for itself; its last line comes only when
# every case held.
# usage: tests/cmake/protocol_test.sh
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
steps=$repo/tests/support/steps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cases=0
wrong=0

# expect WHAT STATUS LAST_LINE SCRIPT: SCRIPT, run by bash with steps.sh
# sourced, must end with STATUS and print LAST_LINE last.
expect() {
  local what=$1 want_status=$2 want_last=$3 script=$4 out status last
  cases=$((cases + 1))
  out=$(cd "$work" && bash -c ". '$steps'; $script" 2>&1)
  status=$?
  last=$(tail -n 1 <<<"$out")
  if [ "$status" -ne "$want_status" ] || [ "$last" != "$want_last" ]; then
    wrong=$((wrong + 1))
    printf 'WRONG %s: status %s, last line "%s"; wanted %s, "%s"\n%s\n' \
      "$what" "$status" "$last" "$want_status" "$want_last" "$out"
  else
    echo "ok $what"
  fi
}

# A suite of the protocol, for step_suite to run: $1 is how it ends.
cat > "$work/inner.sh" <<EOF
. '$steps'
steps_begin inner
step_pass "one"
case \$1 in
  fail) step_fail "two" ;;
  quit) exit 0 ;;
  lie) step_fail "two"; steps_end; exit 0 ;;
esac
steps_end
EOF

expect "a pass, a skip and a failure" 1 "s: 1 passed, 1 skipped, 1 failed" \
  'steps_begin s; step_pass a; step_skip b "not here"; step_fail c; steps_end'
expect "passes and skips alone" 0 "s: 2 passed, 1 skipped, 0 failed" \
  'steps_begin s; step_pass a; step_check b true; step_skip c why; steps_end'
expect "step_check on a failing command" 1 "s: 0 passed, 0 skipped, 1 failed" \
  'steps_begin s; step_check a false; steps_end'
expect "a suite where nothing ran" 1 "s: 0 passed, 0 skipped, 1 failed" \
  'steps_begin s; steps_end'
expect "step_passes adds its count" 0 "s: 5 passed, 0 skipped, 0 failed" \
  'steps_begin s; step_passes 4 entries; step_pass a; steps_end'
printf 'PASS a\nFAIL b\nSKIP c: why not\nchatter\nPASS d' > "$work/replayed"
expect "step_replay counts each kind, the last line without a newline too" 1 \
  "s: 2 passed, 1 skipped, 1 failed" "steps_begin s; step_replay '$work/replayed'; steps_end"
expect "step_replay shows the other lines" 0 "chatter" \
  "steps_begin s; step_replay '$work/replayed' | grep -x chatter"
expect "a nested suite that passes" 0 "s: 2 passed, 0 skipped, 0 failed" \
  "steps_begin s; step_suite inner bash '$work/inner.sh' pass; step_pass b; steps_end"
expect "a nested suite that fails" 1 "s: 0 passed, 0 skipped, 1 failed" \
  "steps_begin s; step_suite inner bash '$work/inner.sh' fail; steps_end"
expect "a nested suite that stops before its closing line" 1 "s: 0 passed, 0 skipped, 1 failed" \
  "steps_begin s; step_suite inner bash '$work/inner.sh' quit; steps_end"
expect "a nested suite that fails with status 0" 1 "s: 0 passed, 0 skipped, 1 failed" \
  "steps_begin s; step_suite inner bash '$work/inner.sh' lie; steps_end"
expect "a failing nested suite under set -e" 1 "s: 0 passed, 0 skipped, 1 failed" \
  "set -e; steps_begin s; step_suite inner bash '$work/inner.sh' fail; steps_end"
expect "a nested suite's lines are indented" 0 "  PASS one" \
  "steps_begin s; step_suite inner bash '$work/inner.sh' pass | grep -x '  PASS one'"

# ctest runs: a project whose entries end in every way ctest knows. One
# prints what a nested ctest run would, before it fails.
mkdir -p "$work/project"
cat > "$work/project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.21)
project(protocol_cases NONE)
enable_testing()
add_test(NAME passes COMMAND true)
add_test(NAME fails COMMAND false)
add_test(NAME skips COMMAND sh -c "exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME missing COMMAND /nonexistent/program)
add_test(NAME disabled COMMAND true)
set_tests_properties(disabled PROPERTIES DISABLED ON)
add_test(NAME times_out COMMAND sleep 30)
set_tests_properties(times_out PROPERTIES TIMEOUT 1)
add_test(NAME fails_saying_all_passed COMMAND sh -c
  "printf '100%% tests passed, 0 tests failed out of 9\\n\\nTotal Test time (real) = 0 sec\\n'; exit 1")
EOF
if cmake -S "$work/project" -B "$work/build" > "$work/configure.log" 2>&1; then
  ctest_case() { # WHAT STATUS LAST_LINE CTEST_ARGUMENTS
    expect "run-ctest.sh: $1" "$2" "$3" "'$repo/tests/support/run-ctest.sh' t '$work/build' $4"
  }
  ctest_case "every ending" 1 "t: 1 passed, 2 skipped, 4 failed" ""
  ctest_case "a pass and a skip" 0 "t: 1 passed, 1 skipped, 0 failed" "-R '^(passes|skips)\$'"
  ctest_case "a lone failure that prints a passing summary" 1 "t: 0 passed, 0 skipped, 1 failed" \
    "-R fails_saying"
  ctest_case "a missing program" 1 "t: 0 passed, 0 skipped, 1 failed" "-R missing"
  ctest_case "no entry selected" 1 "t: 0 passed, 0 skipped, 1 failed" "-R no_such_entry"
  ctest_case "a build tree that is none" 1 "t: 0 passed, 0 skipped, 1 failed" "--test-dir /nonexistent"
else
  cases=$((cases + 1))
  wrong=$((wrong + 1))
  echo "WRONG the ctest project does not configure:"
  cat "$work/configure.log"
fi

# pytest runs (python3-pytest is among the packages install-deps.sh installs).
mkdir -p "$work/pytest"
cat > "$work/pytest/test_cases.py" <<'EOF'
import os
import pytest


def test_passes():
    pass


@pytest.mark.skip(reason="not on this machine")
def test_skips():
    pass


@pytest.mark.xfail(reason="known", strict=True)
def test_fails_as_expected():
    assert False


def test_fails_when_told():
    assert os.environ.get("CASES_FAIL") != "1"


def test_errs_when_told(request):
    if os.environ.get("CASES_ERROR") == "1":
        request.getfixturevalue("no_such_fixture")
EOF
pytest_case() { # WHAT STATUS LAST_LINE ENVIRONMENT
  expect "run-pytest.sh: $1" "$2" "$3" \
    "env $4 '$repo/tests/support/run-pytest.sh' p /usr/bin/python3 -m pytest -ra -p no:cacheprovider '$work/pytest'"
}
pytest_case "passes, a skip and an expected failure" 0 "p: 4 passed, 1 skipped, 0 failed" ""
pytest_case "a failure" 1 "p: 3 passed, 1 skipped, 1 failed" CASES_FAIL=1
pytest_case "an error" 1 "p: 3 passed, 1 skipped, 1 failed" CASES_ERROR=1
expect "run-pytest.sh: a command that is no pytest run" 1 "p: 0 passed, 0 skipped, 1 failed" \
  "'$repo/tests/support/run-pytest.sh' p echo '=== 5 passed in 0.1s'"
expect "run-pytest.sh: a summary and a failing status" 1 "p: 5 passed, 0 skipped, 1 failed" \
  "'$repo/tests/support/run-pytest.sh' p sh -c 'echo \"===== 5 passed in 0.12s =====\"; exit 3'"

if [ "$wrong" -eq 0 ]; then
  echo "protocol self-test: all $cases cases passed"
else
  echo "protocol self-test: $wrong of $cases cases wrong"
  exit 1
fi
