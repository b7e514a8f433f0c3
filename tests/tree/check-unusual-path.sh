#!/usr/bin/env bash
# The parts of the build and tests that depend on the checkout's path, run in
# a copy of it under out/ whose path holds a space, ', é and 日本: the whole
# 32-bit Windows build and its tests under Wine (the end-to-end programs load
# the plug-ins by their path, mexrun.exe loads them from the build folder and
# the path a user types, Wine's prefix sits in the copy), mexrun.exe given the
# plug-in's Windows path, and build_plugins with its tests under Octave.
# Every other test runs on paths the same way, as bytes.
# usage: tests/tree/check-unusual-path.sh
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if ! git -C "$repo" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "not a git checkout: no copy made"
  exit 0
fi
base="$repo/out/path check l'été 日本"
copy="$base/rawbytes"
rm -rf "$base"
mkdir -p "$copy"
# The checkout's files as they are now, new ones too: a clone would hold
# only what is committed.
(cd "$repo" && git ls-files -z --cached --others --exclude-standard) |
  while IFS= read -r -d '' file; do
    if [ -e "$repo/$file" ]; then
      mkdir -p "$copy/$(dirname "$file")"
      cp -p "$repo/$file" "$copy/$file"
    fi
  done
cd "$copy"

echo "== windows-x86 built and tested in $copy"
cmake --preset windows-x86
cmake --build out/windows-x86 -j "$(nproc)"
ctest --test-dir out/windows-x86 --output-on-failure -j "$(nproc)"

echo "== mexrun.exe given the plug-in's Windows path"
plugins="$copy/out/windows-x86/plugins"
out=$(scripts/run-wine "$plugins/mexrun.exe" "Z:${plugins//\//\\}\\sealfold.mexw32" \
  'uint8([97 98 99 100])' 'uint32(4294967295)' 2>&1 | tr -d '\r')
printf '%s\n' "$out"
grep -qxF '  bytes: b2 ef 92 da' <<<"$out"

echo "== build_plugins and its tests"
tests/octave/run-source-build.sh

cd "$repo"
rm -rf "$base"
echo "unusual path: the Windows tests, mexrun.exe and build_plugins passed under $copy"
