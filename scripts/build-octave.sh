#!/usr/bin/env bash
# Builds sealfold.mex and rawsingle.mex, with their help files, for Octave
# into OUTDIR: build_plugins.m, the route a user takes, with warnings as
# errors for our code (Octave's header is clean under these).
# usage: scripts/build-octave.sh OUTDIR
set -euo pipefail

if [ "$#" -ne 1 ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$1"
base_flags=$(mkoctfile -p CXXFLAGS)

# Paths go in through the environment, so no quoting of theirs reaches Octave code.
export CXXFLAGS="$base_flags -Wall -Wextra -Werror"
export OCTAVE_BUILD_REPO="$repo" OCTAVE_BUILD_OUT="$1"
octave-cli --no-gui --norc --quiet --no-history --eval \
    "addpath(getenv('OCTAVE_BUILD_REPO')); [built, ok] = build_plugins(getenv('OCTAVE_BUILD_OUT')); exit(~ok);"
