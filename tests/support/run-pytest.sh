#!/usr/bin/env bash
# Runs a pytest command and closes with the one line of the steps protocol
# (steps.sh), counted from pytest's own closing summary
# ("=== 5 passed, 1 skipped, 2 warnings in 1.23s ==="): its passes (and
# expected failures) pass, its skips are skips, and anything failed, in
# error or passing against an expected failure fails, as does a run with no
# summary or a status other than 0.
# usage: tests/support/run-pytest.sh SUITE PYTEST-COMMAND...
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/support/steps.sh
. "$here/steps.sh"

if [ "$#" -lt 2 ]; then
  echo "usage: $0 SUITE PYTEST-COMMAND..." >&2
  exit 2
fi
suite=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# N skips, each named by the "SKIPPED [k] where: why" lines of pytest -ra.
skips() { # N
  local left=$1 k where why line
  while IFS= read -r line; do
    [[ $line =~ ^SKIPPED\ \[([0-9]+)\]\ ([^ ]+):\ (.*)$ ]] || continue
    k=${BASH_REMATCH[1]} where=${BASH_REMATCH[2]} why=${BASH_REMATCH[3]}
    for ((; k > 0 && left > 0; k--, left--)); do step_skip "$where" "$why"; done
  done < "$out"
  for ((; left > 0; left--)); do step_skip "a pytest test" "skipped (pytest -ra names it)"; done
}

steps_begin "$suite"
"$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
last=$(tail -n 1 "$out")
if [[ $last =~ ^=+\ (.+)\ in\ [0-9.]+s(\ \([^\)]*\))?\ =+$ ]]; then
  IFS=, read -ra counts <<<"${BASH_REMATCH[1]}"
  for count in "${counts[@]}"; do
    read -r n what <<<"$count"
    case $what in
      passed | xfailed) step_passes "$n" "pytest tests $what" ;;
      skipped) skips "$n" ;;
      warning | warnings | deselected) ;;
      *) for ((i = 0; i < n; i++)); do step_fail "a pytest test: $what"; done ;;
    esac
  done
else
  step_fail "pytest printed no closing summary"
fi
if [ "$status" -ne 0 ] && [ "$steps_failed" -eq 0 ]; then
  step_fail "pytest ended with status $status"
fi
steps_end
