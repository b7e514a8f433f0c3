#!/usr/bin/env bash
# Each gateway reads complex arrays with separate real and imaginary data.
# Compiled for the interleaved-complex API (mkoctfile --mex -R2018a) it must
# refuse to build, by name and pointing to -R2017b, rather than build a
# plug-in that reads the wrong bytes.
# usage: tests/octave/run-interleaved-guard.sh
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CXXFLAGS="$(mkoctfile -p CXXFLAGS) -std=c++17"
mapfile -t gateways < "$repo/PLUGINS"
[ "${#gateways[@]}" -gt 0 ] || { echo "FAIL no plug-in in $repo/PLUGINS"; exit 1; }
failed=0
cd "$work"
for gateway in "${gateways[@]}"; do
  name=$(basename "$gateway")
  if out=$(mkoctfile --mex -R2018a -o "$name.mex" "$repo/$gateway.cpp" 2>&1); then
    echo "FAIL $name compiled with -R2018a"
    failed=1
  elif ! grep -q "#error \"$name reads separate complex data: build it with -R2017b" <<<"$out"; then
    echo "FAIL $name: -R2018a failed without the refusal:"
    echo "$out"
    failed=1
  else
    echo "$name: -R2018a refused"
  fi
done
[ "$failed" -eq 0 ] && echo "interleaved-complex guard: ${#gateways[@]} of ${#gateways[@]} tests passed"
exit "$failed"
