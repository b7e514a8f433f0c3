#!/usr/bin/env bash
# Each gateway reads complex arrays with separate real and imaginary data.
# Compiled for the interleaved-complex API (mkoctfile --mex -R2018a) it must
# refuse to build, by name and pointing to -R2017b, rather than build a
# plug-in that reads the wrong bytes.
# usage: tests/octave/run-interleaved-guard.sh
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=tests/support/steps.sh
. "$repo/tests/support/steps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cxxflags=$(mkoctfile -p CXXFLAGS)
export CXXFLAGS="$cxxflags -std=c++17"
mapfile -t gateways < "$repo/PLUGINS"
steps_begin "interleaved-complex guard"
cd "$work" || exit 1
for gateway in "${gateways[@]}"; do
  name=$(basename "$gateway")
  if out=$(mkoctfile --mex -R2018a -o "$name.mex" "$repo/$gateway.cpp" 2>&1); then
    step_fail "$name compiled with -R2018a"
  elif ! grep -q "#error \"$name reads separate complex data: build it with -R2017b" <<<"$out"; then
    step_fail "$name: -R2018a failed without the refusal:"$'\n'"$out"
  else
    step_pass "$name: -R2018a refused, pointing to -R2017b"
  fi
done
steps_end
