#!/usr/bin/env bash
# Runs the 32-bit Linux end-to-end test programs under valgrind memcheck: the
# shipped .mexglx plug-ins, loaded by the stand-in host, must cause no memory
# error and leave no leak. An mxArray a call leaves alive stays reachable
# through libmx's list of live arrays, so valgrind would not call it lost:
# such blocks are looked for by their allocation site instead.
#   tests/memcheck/run-memcheck.sh   (programs from out/linux-x86, or $MEMCHECK_BUILD_DIR)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${MEMCHECK_BUILD_DIR:-$root/out/linux-x86}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shopt -s nullglob
programs=("$build"/tests/e2e/*_e2e_test)
if ((${#programs[@]} == 0)); then
  echo "no end-to-end test programs in $build/tests/e2e: build the linux-x86 preset first" >&2
  exit 2
fi

status=0
clean=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  log=$work/$name.valgrind
  # The same verdict as ctest's: the program must reach its closing summary.
  if ! cmake -P "$root/cmake/run_googletest.cmake" -- \
      valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect --show-leak-kinds=all --track-origins=yes \
      --log-file="$log" "$program" > "$work/$name.out" 2>&1; then
    status=1
    echo "$name: FAILED under memcheck" >&2
    cat "$work/$name.out" "$log" >&2
    continue
  fi
  if grep -q 'mxhostCreateArray' "$log"; then
    status=1
    echo "$name: arrays still alive at exit" >&2
    cat "$log" >&2
    continue
  fi
  summary=$(grep -E 'ERROR SUMMARY' "$log" | sed 's/^==[0-9]*== //')
  echo "$name: ok ($summary)"
  clean=$((clean + 1))
done
# Printed only when every program ran to its end under memcheck.
if [ "$status" -eq 0 ]; then
  echo "memcheck: $clean of ${#programs[@]} programs ran clean"
fi
exit "$status"
