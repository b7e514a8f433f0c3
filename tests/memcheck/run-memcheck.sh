#!/usr/bin/env bash
# Runs the 32-bit Linux end-to-end test programs under valgrind memcheck: the
# shipped .mexglx plug-ins, loaded by the stand-in host, must cause no memory
# error and leave no leak. An mxArray a call leaves alive stays reachable
# through libmx's list of live arrays, so valgrind would not call it lost:
# such blocks are looked for by their allocation site instead.
#   tests/memcheck/run-memcheck.sh   (programs from out/linux-x86, or $MEMCHECK_BUILD_DIR)
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=tests/support/steps.sh
. "$root/tests/support/steps.sh"
build=${MEMCHECK_BUILD_DIR:-$root/out/linux-x86}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

steps_begin "memcheck"
shopt -s nullglob
programs=("$build"/tests/e2e/*_e2e_test)
if ((${#programs[@]} == 0)); then
  step_fail "no end-to-end test programs in $build/tests/e2e: build the linux-x86 preset first"
fi

for program in "${programs[@]}"; do
  name=$(basename "$program")
  log=$work/$name.valgrind
  # The same verdict as ctest's: the program must reach its closing summary.
  if ! cmake -P "$root/cmake/run_googletest.cmake" -- \
      valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect --show-leak-kinds=all --track-origins=yes \
      --log-file="$log" "$program" > "$work/$name.out" 2>&1; then
    cat "$work/$name.out" "$log"
    step_fail "$name under memcheck"
    continue
  fi
  if grep -q 'mxhostCreateArray' "$log"; then
    cat "$log"
    step_fail "$name: arrays still alive at exit"
    continue
  fi
  summary=$(grep -E 'ERROR SUMMARY' "$log" | sed 's/^==[0-9]*== //')
  if tail -n 1 "$work/$name.out" | grep -q '^run_googletest: skipped: '; then
    step_skip "$name" "every test in it skipped itself ($summary)"
  else
    step_pass "$name ran clean ($summary)"
  fi
done
steps_end
