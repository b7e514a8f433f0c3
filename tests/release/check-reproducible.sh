#!/usr/bin/env bash
# Packs the release a second time, a second later, under another umask and
# time zone, and compares every archive and dist/SHA256SUMS with the first
# packing byte for byte: the same commit must give the same release.
# usage: tests/release/check-reproducible.sh   (after make release)
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dist=$repo/dist
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

"$repo/scripts/release.sh" > "$work/first.log" 2>&1 || { cat "$work/first.log"; exit 1; }
mkdir "$work/first"
(cd "$dist" && cp -- *.zip *.tar.gz SHA256SUMS "$work/first/")
sleep 1
(umask 077 && TZ=Pacific/Auckland "$repo/scripts/release.sh") > "$work/second.log" 2>&1 \
  || { cat "$work/second.log"; exit 1; }

first=$(cd "$work/first" && ls -1 | LC_ALL=C sort)
second=$(cd "$dist" && ls -1 -- *.zip *.tar.gz SHA256SUMS | LC_ALL=C sort)
if [ "$first" != "$second" ]; then
  echo "FAIL the second packing made other files:"$'\n'"$second"$'\n'"the first:"$'\n'"$first"
  failed=1
fi
count=0
for f in $first; do
  count=$((count + 1))
  if ! cmp -s "$work/first/$f" "$dist/$f"; then
    echo "FAIL $f differs between two packings of the same commit"
    cmp "$work/first/$f" "$dist/$f" | head -n 1
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "reproducible release: $count of $count files identical"
exit "$failed"
