#!/usr/bin/env bash
# Runs a build tree's ctest entries and closes with the one line of the
# steps protocol (steps.sh): each entry ctest skipped is a SKIP, each it
# failed a FAIL, the rest passes. An entry whose program skipped some of its
# GoogleTest tests and passed the others is named with those tests.
# usage: tests/support/run-ctest.sh SUITE BUILD_DIR [CTEST ARGUMENT...]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/support/steps.sh
. "$here/steps.sh"

if [ "$#" -lt 2 ]; then
  echo "usage: $0 SUITE BUILD_DIR [CTEST ARGUMENT...]" >&2
  exit 2
fi
suite=$1
build=$2
shift 2
out=$(mktemp)
trap 'rm -f "$out"' EXIT

steps_begin "$suite"
ctest --test-dir "$build" --output-on-failure "$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}

# ctest's own summary follows the last "Total Test time" line; what comes
# before it may be any entry's output, nested ctest runs' included.
summary=$(awk '/^Total Test time/ { text = "" } { text = text $0 "\n" } END { printf "%s", text }' "$out")
counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\1 \2/p' "$out" | tail -n 1)
if [ -z "$counts" ]; then
  step_fail "ctest printed no closing summary (status $status)"
  steps_end
  exit
fi
read -r failed total <<<"$counts"
# The lists after the summary: "<tab>  12 - name (Skipped)" and the like.
listed() { # HEADING
  awk -v heading="$1" '$0 == heading { inside = 1; next } /^$/ { inside = 0 }
    inside && /^\t/ { sub(/^\t *[0-9]+ - /, ""); print }' <<<"$summary"
}
skipped=0
while IFS= read -r entry; do
  case $entry in
    *" (Skipped)") skipped=$((skipped + 1)); step_skip "${entry% (Skipped)}" "ctest reported it skipped" ;;
    *" (Disabled)") step_skip "${entry% (Disabled)}" "disabled" ;;
    ?*) step_fail "$entry: did not run" ;;
  esac
done < <(listed "The following tests did not run:")
fails=0
while IFS= read -r entry; do
  [ -n "$entry" ] || continue
  fails=$((fails + 1))
  step_fail "$entry"
done < <(listed "The following tests FAILED:")
if [ "$fails" -ne "$failed" ]; then
  step_fail "ctest counted $failed failed entries but listed $fails"
fi
passed=$((total - failed - skipped))
[ "$passed" -ge 0 ] || { step_fail "ctest's counts do not add up: $counts"; passed=0; }
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
  step_fail "ctest ended with status $status although it counted no failure"
fi
# The passing entries, counted; their names are in ctest's lines above.
step_passes "$passed" "entries ctest reported passed"

# GoogleTest entries that passed with some tests skipped, from ctest's log,
# which names every one of them.
log=$build/Testing/Temporary/LastTest.log
if [ -f "$log" ]; then
  awk -v logfile="$log" '/^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); entry = $0 }
    /^run_googletest: passed: .* skipped: / {
      count = $0; sub(/ skipped: .*/, "", count); sub(/.*, /, "", count)
      names = $0; sub(/^.* skipped: /, "", names)
      n = split(names, name, ", ")
      shown = name[1] (n > 1 ? ", " name[2] : "") (n > 2 ? ", ..." : "")
      print "note: " entry " passed with " count " of its tests skipped: " shown " (all in " logfile ")"
    }' "$log"
fi
steps_end
