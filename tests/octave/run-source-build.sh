#!/usr/bin/env bash
# Builds both plug-ins the way a user does, with build_plugins inside
# octave-cli and a TMPDIR that holds a space, into folders whose names hold
# spaces and quote characters, then runs the Octave tests on each build.
# Also runs build_plugins' own tests (the failures it names).
# usage: tests/octave/run-source-build.sh
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/support/steps.sh
. "$here/../support/steps.sh"
repo=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every build here keeps its temporary files in a folder whose name holds a
# space, as a Windows profile's often does (make's own build uses the usual one).
export TMPDIR="$work/temp files"
mkdir "$TMPDIR"

# Paths go in through the environment, so no quoting of theirs reaches Octave code.
export OCTAVE_BUILD_REPO="$repo"
# Run from an unrelated folder: build_plugins must find the sources itself.
cd / || exit 1
steps_begin "build_plugins"
octave-cli --no-gui --norc --quiet --no-history --eval "
  addpath (getenv ('OCTAVE_BUILD_REPO'));
  [passed, total] = test ('build_plugins', 'quiet', stdout);
  printf ('%s build_plugins: %d of %d of its own tests passed\n',
          merge (passed == total && total > 0, 'PASS', 'FAIL'), passed, total);
  printf ('build_plugins tests: done\n');" > "$work/own.log" 2>&1
step_replay "$work/own.log"
step_check "Octave reached the end of build_plugins' own tests" grep -qx 'build_plugins tests: done' "$work/own.log"

# The folder does not exist yet: build_plugins creates it.
for name in "dir with space" "it's a \"quoted\" dir"; do
  outdir="$work/$name/plugins"
  echo "-- build_plugins into $outdir"
  if OCTAVE_BUILD_OUT="$outdir" octave-cli --no-gui --norc --quiet --no-history --eval "
      addpath (getenv ('OCTAVE_BUILD_REPO'));
      [built, ok] = build_plugins (getenv ('OCTAVE_BUILD_OUT'));
      exit (! ok);"; then
    step_pass "build_plugins builds into $outdir"
    step_suite "the Octave tests of the plug-ins in $outdir" "$here/run-octave-tests.sh" "$outdir"
  else
    step_fail "build_plugins builds into $outdir"
  fi
done
steps_end
