#!/usr/bin/env bash
# Builds sealfold.mex and rawsingle.mex for Octave from the same sources as
# the other builds, against Octave's own mex.h.
# usage: tests/octave/build-octave.sh OUTDIR
set -euo pipefail

if [ "$#" -ne 1 ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
mkdir -p "$1"
outdir=$(cd "$1" && pwd)

# Warnings are errors for our code; Octave's header is clean under these.
# The sources need C++17, which older g++ releases do not default to.
base_flags=$(mkoctfile -p CXXFLAGS)
export CXXFLAGS="$base_flags -std=c++17 -Wall -Wextra -Werror"

# mkoctfile adds -I. to every compile: run it where no stray mex.h can be found.
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
cd "$workdir"

mkoctfile --mex -I"$repo/checksum" -I"$repo/decoder" -o "$outdir/sealfold.mex" \
    "$repo/checksum/sealfold.cpp" "$repo/checksum/crc_engine.cpp"
mkoctfile --mex -I"$repo/checksum" -I"$repo/decoder" -o "$outdir/rawsingle.mex" \
    "$repo/decoder/rawsingle.cpp" "$repo/decoder/decode_single.cpp"
echo "built $outdir/sealfold.mex $outdir/rawsingle.mex"
