# The one protocol of the shell test suites; source it, never run it.
#
#   steps_begin "suite name"     once, first
#   step_pass "what held"
#   step_fail "what did not"     the suite goes on, and fails at its end
#   step_skip "what" "why"       deliberately not run here
#   step_check "what" cmd...     runs cmd: a pass on status 0, else a fail
#   step_passes N "what"         N passes at once (counted elsewhere, by ctest say)
#   step_replay FILE             counts the "PASS what", "FAIL what" and
#                                "SKIP what: why" lines of FILE (the output
#                                of a program that speaks this protocol, an
#                                Octave one say) and shows every line once
#   step_suite "what" cmd...     runs cmd, a suite of this protocol itself,
#                                with its output indented: a pass when it
#                                ended with status 0 and its own closing
#                                line, "0 failed"
#   steps_end                    last: the closing line, and the status
#
# steps_end prints exactly one closing line,
#   <suite>: <p> passed, <s> skipped, <f> failed
# and returns 1 when anything failed or nothing ran at all. The Makefile
# accepts a step only when that line, with "0 failed", is its last: a suite
# that stops before steps_end has no closing line, and so fails.
# steps_failed holds the failures so far, for a suite that makes one step of
# many checks.
# shellcheck shell=bash

steps_begin() {
  steps_suite=$1
  steps_passed=0
  steps_skipped=0
  steps_failed=0
}

step_pass() {
  steps_passed=$((steps_passed + 1))
  echo "PASS $*"
}

step_passes() {
  steps_passed=$((steps_passed + $1))
  echo "PASS $2: $1"
}

step_fail() {
  steps_failed=$((steps_failed + 1))
  echo "FAIL $*"
}

step_skip() {
  steps_skipped=$((steps_skipped + 1))
  echo "SKIP $1: $2"
}

step_check() {
  local what=$1
  shift
  if "$@"; then
    step_pass "$what"
  else
    step_fail "$what"
  fi
}

step_replay() {
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in
      "PASS "*) step_pass "${line#PASS }" ;;
      "FAIL "*) step_fail "${line#FAIL }" ;;
      "SKIP "*": "*)
        line=${line#SKIP }
        step_skip "${line%%: *}" "${line#*: }"
        ;;
      *) printf '%s\n' "$line" ;;
    esac
  done < "$1"
}

step_suite() {
  local what=$1 out status
  shift
  out=$(mktemp)
  # Under set -e as well: the status is the verdict's, not the caller's end.
  if "$@" > "$out" 2>&1; then status=0; else status=$?; fi
  sed 's/^/  /' "$out"
  if [ "$status" -eq 0 ] && tail -n 1 "$out" | grep -qE '^[^:]+: [0-9]+ passed, [0-9]+ skipped, 0 failed$'; then
    step_pass "$what"
  else
    step_fail "$what (status $status, last line: $(tail -n 1 "$out"))"
  fi
  rm -f "$out"
}

steps_end() {
  if [ $((steps_passed + steps_skipped + steps_failed)) -eq 0 ]; then
    step_fail "no step ran"
  fi
  echo "$steps_suite: $steps_passed passed, $steps_skipped skipped, $steps_failed failed"
  [ "$steps_failed" -eq 0 ]
}
