#!/usr/bin/env bash
# Packs the release a second time, a second later, under another umask and
# time zone, and compares every archive and dist/SHA256SUMS with the first
# packing byte for byte: the same commit must give the same release.
# usage: tests/release/check-reproducible.sh   (after make release)
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=tests/support/steps.sh
. "$repo/tests/support/steps.sh"
dist=$repo/dist
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

steps_begin "reproducible release"
if ! "$repo/scripts/release.sh" > "$work/first.log" 2>&1; then
  cat "$work/first.log"
  step_fail "the first packing"
  steps_end
  exit
fi
mkdir "$work/first"
(cd "$dist" && cp -- *.zip *.tar.gz SHA256SUMS "$work/first/")
sleep 1
if ! (umask 077 && TZ=Pacific/Auckland "$repo/scripts/release.sh") > "$work/second.log" 2>&1; then
  cat "$work/second.log"
  step_fail "the second packing, under umask 077 and another time zone"
  steps_end
  exit
fi

mapfile -t first < <(cd "$work/first" && ls -1 | LC_ALL=C sort)
second=$(cd "$dist" && ls -1 -- *.zip *.tar.gz SHA256SUMS | LC_ALL=C sort)
if [ "$(printf '%s\n' "${first[@]}")" = "$second" ]; then
  step_pass "the second packing made the same ${#first[@]} files"
else
  step_fail "the second packing made other files:"$'\n'"$second"$'\n'"the first:"$'\n'"$(printf '%s\n' "${first[@]}")"
fi
for f in "${first[@]}"; do
  if cmp -s "$work/first/$f" "$dist/$f"; then
    step_pass "$f: the same bytes from both packings"
  else
    step_fail "$f differs between two packings of the same commit"
    cmp "$work/first/$f" "$dist/$f" | head -n 1
  fi
done
steps_end
