#!/usr/bin/env bash
# Builds both plug-ins the way a user does, with build_plugins inside
# octave-cli and a TMPDIR that holds a space, into folders whose names hold
# spaces and quote characters, then runs the Octave tests on each build.
# Also runs build_plugins' own tests (the failures it names).
# usage: tests/octave/run-source-build.sh
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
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
cd /
octave-cli --no-gui --norc --quiet --no-history --eval "
  addpath (getenv ('OCTAVE_BUILD_REPO'));
  [passed, total] = test ('build_plugins', 'quiet', stdout);
  printf ('build_plugins: %d of %d tests passed\n', passed, total);
  exit (passed < total || total == 0);"

# The folder does not exist yet: build_plugins creates it.
for name in "dir with space" "it's a \"quoted\" dir"; do
  outdir="$work/$name/plugins"
  echo "-- build_plugins into $outdir"
  OCTAVE_BUILD_OUT="$outdir" octave-cli --no-gui --norc --quiet --no-history --eval "
    addpath (getenv ('OCTAVE_BUILD_REPO'));
    [built, ok] = build_plugins (getenv ('OCTAVE_BUILD_OUT'));
    exit (! ok);"
  "$here/run-octave-tests.sh" "$outdir"
done
echo "build_plugins: its own tests, and builds into 2 folders, each tested"
