#!/usr/bin/env bash
# Unpacks each release archive in dist/ into a scratch folder, checks its
# file list and SHA256SUMS, and runs the plug-ins from there: the Windows
# pair under Wine with dist/windows-x86/mexrun.exe, the Linux pair with
# dist/linux-x86/mexrun. The Octave package is installed and tested by
# tests/octave/run-package-tests.sh.
# usage: tests/release/check-archives.sh
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dist=$repo/dist
version=$(head -n 1 "$repo/VERSION")
name=$(sed -n 's/^Name: //p' "$repo/packaging/octave/DESCRIPTION.in")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
  echo "FAIL $*"
  failed=1
}

unpack() { # ARCHIVE FOLDER EXPECTED_FILES...
  local archive=$1 folder=$2
  shift 2
  if [ ! -f "$archive" ]; then
    fail "$archive is missing"
    return 1
  fi
  mkdir -p "$work/unpacked"
  (cd "$work/unpacked" && cmake -E tar xf "$archive") || { fail "cannot unpack $archive"; return 1; }
  local got want
  got=$(cd "$work/unpacked/$folder" && find . -type f -printf '%P\n' | LC_ALL=C sort)
  want=$(printf '%s\n' "$@" | LC_ALL=C sort)
  [ "$got" = "$want" ] || fail "$(basename "$archive") holds:"$'\n'"$got"$'\n'"expected:"$'\n'"$want"
  (cd "$work/unpacked/$folder" && sha256sum --quiet -c SHA256SUMS) || fail "$(basename "$archive"): SHA256SUMS"
  grep -q "$version" "$work/unpacked/$folder/INSTALL.txt" || fail "$(basename "$archive"): install note without the version"
}

expect() { # NAME EXPECTED_LINE -- COMMAND...
  local label=$1 line=$2
  shift 3
  local out
  out=$("$@" 2>&1 | tr -d '\r')
  grep -qxF -- "$line" <<<"$out" || fail "$label: no line '$line' in"$'\n'"$out"
}

help_files=(sealfold.m rawsingle.m INSTALL.txt SHA256SUMS)

# The Windows pair, loaded by its Windows path (Z: is the Unix root) so that
# no other copy on Wine's search path can stand in for it.
folder=$name-$version-windows-x86
if unpack "$dist/$folder.zip" "$folder" sealfold.mexw32 rawsingle.dll "${help_files[@]}"; then
  here="Z:$(sed 's|/|\\|g' <<<"$work/unpacked/$folder")"
  mexrun=("$repo/tests/run-wine" "$dist/windows-x86/mexrun.exe")
  expect "windows sealfold" "  bytes: b2 ef 92 da" -- \
    "${mexrun[@]}" "$here\\sealfold.mexw32" 'uint8([97 98 99 100])' 'uint32(4294967295)'
  expect "windows rawsingle" "  bytes: 00 00 00 60 fb 21 09 c0" -- \
    "${mexrun[@]}" "$here\\rawsingle.dll" 'uint8([192 73 15 219])'
  cmp -s "$work/unpacked/$folder/sealfold.m" "$repo/checksum/sealfold.m" || fail "windows sealfold.m differs"
  cmp -s "$work/unpacked/$folder/rawsingle.m" "$repo/decoder/rawsingle.m" || fail "windows rawsingle.m differs"
fi
rm -rf "$work/unpacked"

folder=$name-$version-linux-x86
if unpack "$dist/$folder.tar.gz" "$folder" sealfold.mexglx rawsingle.mexglx "${help_files[@]}"; then
  here=$work/unpacked/$folder
  mexrun=("$dist/linux-x86/mexrun")
  expect "linux sealfold" "  bytes: b2 ef 92 da" -- \
    "${mexrun[@]}" "$here/sealfold.mexglx" 'uint8([97 98 99 100])' 'uint32(4294967295)'
  expect "linux rawsingle" "  bytes: 00 00 00 60 fb 21 09 c0" -- \
    "${mexrun[@]}" "$here/rawsingle.mexglx" 'uint8([192 73 15 219])'
  expect "linux mexVersion" "MATLAB R14 native" -- "${mexrun[@]}" --version "$here/rawsingle.mexglx"
  cmp -s "$here/sealfold.m" "$repo/checksum/sealfold.m" || fail "linux sealfold.m differs"
  cmp -s "$here/rawsingle.m" "$repo/decoder/rawsingle.m" || fail "linux rawsingle.m differs"
fi
rm -rf "$work/unpacked"

# The package: its layout and checksums here; installing it is the Octave test's.
folder=$name-$version
sources=$(cat "$repo/checksum/sealfold.sources" "$repo/decoder/rawsingle.sources" | sed 's|^|src/|')
# shellcheck disable=SC2086
unpack "$dist/$folder.tar.gz" "$folder" DESCRIPTION COPYING INDEX INSTALL.txt SHA256SUMS \
  inst/sealfold.m inst/rawsingle.m src/Makefile src/sealfold.sources src/rawsingle.sources $sources
if [ -f "$work/unpacked/$folder/DESCRIPTION" ]; then
  grep -qx "Version: $version" "$work/unpacked/$folder/DESCRIPTION" || fail "package DESCRIPTION version"
fi

if [ "$failed" -eq 0 ]; then
  echo "release archives: ok"
fi
exit "$failed"
