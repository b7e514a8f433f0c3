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
# shellcheck source=tests/support/steps.sh
. "$repo/tests/support/steps.sh"
steps_begin "unusual path"
if ! git -C "$repo" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  step_skip "a copy under an unusual path" "not a git checkout"
  steps_end
  exit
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
if cmake --preset windows-x86 && cmake --build out/windows-x86 -j "$(nproc)"; then
  step_pass "windows-x86 built in $copy"
  step_suite "the windows-x86 tests in $copy" \
    tests/support/run-ctest.sh "windows-x86 tests" out/windows-x86 -j "$(nproc)"
else
  step_fail "windows-x86 built in $copy"
fi

echo "== mexrun.exe given the plug-in's Windows path"
plugins="$copy/out/windows-x86/plugins"
out=$(scripts/run-wine "$plugins/mexrun.exe" "Z:${plugins//\//\\}\\sealfold.mexw32" \
  'uint8([97 98 99 100])' 'uint32(4294967295)' 2>&1 | tr -d '\r') || true
printf '%s\n' "$out"
step_check "mexrun.exe runs sealfold by its Windows path" grep -qxF '  bytes: b2 ef 92 da' <<<"$out"

echo "== build_plugins and its tests"
step_suite "build_plugins and its tests in $copy" tests/octave/run-source-build.sh

cd "$repo"
rm -rf "$base"
steps_end
