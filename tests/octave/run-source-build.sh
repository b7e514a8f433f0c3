#!/usr/bin/env bash
# Builds both plug-ins the way a user does, with build_plugins inside
# octave-cli, into a temporary folder, then runs the Octave tests on them.
# usage: tests/octave/run-source-build.sh
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
outdir=$(mktemp -d)
trap 'rm -rf "$outdir"' EXIT

# Run from an unrelated folder: build_plugins must find the sources itself.
export OCTAVE_BUILD_REPO="$repo" OCTAVE_BUILD_OUT="$outdir"
(cd / && octave-cli --no-gui --norc --quiet --no-history --eval \
    "addpath(getenv('OCTAVE_BUILD_REPO')); [built, ok] = build_plugins(getenv('OCTAVE_BUILD_OUT')); exit(~ok);")
"$here/run-octave-tests.sh" "$outdir"
