#!/usr/bin/env bash
# Builds the Python module's wheel with the native build's static library
# (out/native/crc/librawbytes-crc.a) linked in, and puts it into dist/. The
# build runs on a copy of python/ in out/python, so that nothing is written
# beside the sources, with the last commit's time in the archive, so that
# the same sources give the same bytes; dist/ is left as it is when they do.
# usage: scripts/build-wheel.sh   (after the native preset's build)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
library=$repo/out/native/crc/librawbytes-crc.a
work=$repo/out/python
if [ ! -f "$library" ]; then
  echo "$0: $library is missing: build the native preset first" >&2
  exit 2
fi

rm -rf "$work/src" "$work/wheel"
mkdir -p "$work"
cp -R "$repo/python" "$work/src"
cp "$repo/LICENSE" "$repo/VERSION" "$work/src/"
SOURCE_DATE_EPOCH=$(git -C "$repo" log -1 --format=%ct 2>/dev/null || echo 315532800)
export SOURCE_DATE_EPOCH
RAWBYTES_SOURCE_DIR=$repo RAWBYTES_CRC_STATIC=$library \
  /usr/bin/python3 -m build --wheel --no-isolation --outdir "$work/wheel" "$work/src"

wheels=("$work"/wheel/*.whl)
if [ ${#wheels[@]} -ne 1 ]; then
  echo "$0: expected one wheel, got: ${wheels[*]}" >&2
  exit 1
fi
name=$(basename "${wheels[0]}")
mkdir -p "$repo/dist"
if ! cmp -s "${wheels[0]}" "$repo/dist/$name"; then
  find "$repo/dist" -maxdepth 1 -name 'rawbytes-*.whl' -delete
  cp "${wheels[0]}" "$repo/dist/$name"
fi
echo "wheel: dist/$name"
