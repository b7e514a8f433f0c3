#!/usr/bin/env bash
# Unpacks each release archive in dist/ into a scratch folder, checks its
# file list, licence and SHA256SUMS, and runs the plug-ins from there: the
# Windows pair under Wine with dist/windows-x86/mexrun.exe, the Linux pair
# with dist/linux-x86/mexrun, the source archive's build_plugins under
# Octave in a folder whose path holds a space. Checks dist/SHA256SUMS over
# the archives. The Octave package is installed and tested by
# tests/octave/run-package-tests.sh.
# usage: tests/release/check-archives.sh
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=tests/support/steps.sh
. "$repo/tests/support/steps.sh"
dist=$repo/dist
version=$(head -n 1 "$repo/VERSION")
name=$("$repo/scripts/package-name.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each plug-in as FOLDER/NAME (PLUGINS), and its NAME.
mapfile -t units < "$repo/PLUGINS"
plugins=()
for unit in "${units[@]}"; do plugins+=("$(basename "$unit")"); done

steps_begin "release archives"
fail() {
  step_fail "$*"
}
# Each archive is one step: it passes when none of its checks failed.
archive_begin() { # LABEL
  archive_label=$1
  archive_failures=$steps_failed
}
archive_end() {
  if [ "$steps_failed" -eq "$archive_failures" ]; then step_pass "$archive_label"; fi
}

# The plug-in file a platform's build made for each name PLUGINS gives (a
# name that matches no archived file when there is none).
built_files() { # PLATFORM
  local plugin f found
  for plugin in "${plugins[@]}"; do
    found=0
    for f in "$dist/$1/$plugin".*; do
      if [ "${f##*.}" != m ] && [ -f "$f" ]; then
        basename "$f"
        found=1
      fi
    done
    [ "$found" -eq 1 ] || echo "$plugin.<not built in dist/$1>"
  done
}

# Each plug-in's help file, as the repository holds it, in FOLDER (or in
# FOLDER/its own folder, with "tree").
same_help_files() { # LABEL FOLDER [tree]
  local unit f
  for unit in "${units[@]}"; do
    f=$(basename "$unit").m
    [ "${3:-}" = tree ] && f=$unit.m
    cmp -s "$2/$f" "$repo/$unit.m" || fail "$1: $f differs"
  done
}

# The files of each plug-in's source list, and the list itself, by their
# names in an archive: under PREFIX/, or under each plug-in's folder.
source_files() { # PREFIX|tree [help]
  local unit folder
  for unit in "${units[@]}"; do
    folder=$1
    [ "$1" = tree ] && folder=$(dirname "$unit")
    echo "$folder/$(basename "$unit").sources"
    sed "s|^|$folder/|" "$repo/$unit.sources"
    [ "${2:-}" != help ] || echo "$folder/$(basename "$unit").m"
  done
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
  if printf '%s\n' "$@" | grep -qx INSTALL.txt; then
    grep -q "$version" "$work/unpacked/$folder/INSTALL.txt" || fail "$(basename "$archive"): install note without the version"
  fi
  local licence=$work/unpacked/$folder/LICENSE
  [ -f "$licence" ] || licence=$work/unpacked/$folder/COPYING
  cmp -s "$licence" "$repo/LICENSE" || fail "$(basename "$archive"): $(basename "$licence") is not the repository's LICENSE"
}

# Every line ends in CRLF, and the note shows a Windows command to check SHA256SUMS.
windows_note() { # NOTE
  local label
  label="$(basename "$(dirname "$1")")/INSTALL.txt"
  if grep -qv $'\r$' "$1"; then fail "$label: a line without CRLF"; fi
  grep -q 'certutil -hashfile' "$1" || fail "$label: no certutil command"
}

expect() { # NAME EXPECTED_LINE -- COMMAND...
  local label=$1 line=$2
  shift 3
  local out status
  out=$("$@" 2>&1 | tr -d '\r')
  status=$?
  [ "$status" -eq 0 ] || fail "$label: status $status"
  grep -qxF -- "$line" <<<"$out" || fail "$label: no line '$line' in"$'\n'"$out"
}

# help on the folder (Contents.m) under Octave, whose help finds a folder on
# the path by the end of its name, as MATLAB's does: the title, the release's
# version line, and each function with its help file's H1 line.
folder_help() { # LABEL FOLDER_ON_PATH NAME
  local label=$1 out fn h1
  if ! out=$(cd / && HELP_FOLDER="$2" HELP_NAME="$3" octave-cli --no-gui --norc --quiet --no-history --eval '
      addpath (getenv ("HELP_FOLDER"));
      printf ("%s", evalc (["help " getenv("HELP_NAME")]));' 2>&1); then
    fail "$label: help $3 failed:"$'\n'"$out"
    return
  fi
  grep -qF -- "$2/Contents.m:" <<<"$out" || fail "$label: help $3 does not show $2/Contents.m:"$'\n'"$out"
  grep -qxE -- " *$name: .+" <<<"$out" || fail "$label: help $3 has no title line:"$'\n'"$out"
  grep -qxE -- " *Version $version [0-9]{2}-[A-Z][a-z]{2}-[0-9]{4}" <<<"$out" \
    || fail "$label: help $3 has no line 'Version $version DD-Mmm-YYYY':"$'\n'"$out"
  for fn in "${units[@]}"; do
    h1=$(head -n 1 "$repo/$fn.m" | sed 's/^%[A-Z0-9_]*  *//')
    grep -qxF -- "   $(printf '%-9s' "$(basename "$fn")") - $h1" <<<"$out" \
      || fail "$label: help $3 does not list $(basename "$fn") with its H1 line '$h1':"$'\n'"$out"
  done
}

help_files=(Contents.m INSTALL.txt LICENSE SHA256SUMS)
for plugin in "${plugins[@]}"; do help_files+=("$plugin.m"); done

# The Windows pair, loaded by its Windows path (Z: is the Unix root) so that
# no other copy on Wine's search path can stand in for it.
folder=$name-$version-windows-x86
archive_begin "$folder.zip"
mapfile -t files < <(built_files windows-x86)
if unpack "$dist/$folder.zip" "$folder" "${files[@]}" "${help_files[@]}"; then
  here="Z:$(sed 's|/|\\|g' <<<"$work/unpacked/$folder")"
  mexrun=("$repo/scripts/run-wine" "$dist/windows-x86/mexrun.exe")
  expect "windows sealfold" "  bytes: b2 ef 92 da" -- \
    "${mexrun[@]}" "$here\\sealfold.mexw32" 'uint8([97 98 99 100])' 'uint32(4294967295)'
  expect "windows rawsingle" "  bytes: 00 00 00 60 fb 21 09 c0" -- \
    "${mexrun[@]}" "$here\\rawsingle.dll" 'uint8([192 73 15 219])'
  same_help_files windows "$work/unpacked/$folder"
  windows_note "$work/unpacked/$folder/INSTALL.txt"
  grep -q 'Get-FileHash' "$work/unpacked/$folder/INSTALL.txt" || fail "windows INSTALL.txt: no Get-FileHash"
  mv "$work/unpacked/$folder" "$work/unpacked/$name"
  folder_help "windows Contents.m" "$work/unpacked/$name" "$name"
fi
rm -rf "$work/unpacked"
archive_end

folder=$name-$version-linux-x86
archive_begin "$folder.tar.gz"
mapfile -t files < <(built_files linux-x86)
if unpack "$dist/$folder.tar.gz" "$folder" "${files[@]}" "${help_files[@]}"; then
  here=$work/unpacked/$folder
  mexrun=("$dist/linux-x86/mexrun")
  expect "linux sealfold" "  bytes: b2 ef 92 da" -- \
    "${mexrun[@]}" "$here/sealfold.mexglx" 'uint8([97 98 99 100])' 'uint32(4294967295)'
  expect "linux rawsingle" "  bytes: 00 00 00 60 fb 21 09 c0" -- \
    "${mexrun[@]}" "$here/rawsingle.mexglx" 'uint8([192 73 15 219])'
  expect "linux mexVersion" "MATLAB R14 native" -- "${mexrun[@]}" --version "$here/rawsingle.mexglx"
  # 32-bit Linux MATLAB ended with R2012a; R2016a is where Windows' ended.
  grep -q 'for Linux R2012b and every' "$here/INSTALL.txt" || fail "linux INSTALL.txt: no R2012b"
  if grep -q 'R2016a' "$here/INSTALL.txt"; then fail "linux INSTALL.txt names R2016a"; fi
  same_help_files linux "$here"
  mv "$here" "$work/unpacked/$name"
  folder_help "linux Contents.m" "$work/unpacked/$name" "$name"
fi
rm -rf "$work/unpacked"
archive_end

# sealsum for any x86-64 Linux: it runs from the unpacked folder in an empty
# environment, and needs nothing beyond glibc, libstdc++ and libgcc of
# Debian 12 or later (the newest symbol versions it names), through the
# standard loader, with no search path of the build's.
folder=$name-$version-sealsum-linux-x86_64
archive_begin "$folder.tar.gz"
if unpack "$dist/$folder.tar.gz" "$folder" sealsum sealsum.1 LICENSE SHA256SUMS; then
  here=$work/unpacked/$folder
  printf abcd > "$work/abcd"
  expect "sealsum archive" "b2ef92da  b2 ef 92 da  abcd" -- env -C "$work" -i "$here/sealsum" abcd
  expect "sealsum archive --version" "sealsum $version" -- env -i "$here/sealsum" --version
  expect "sealsum archive man page" "NAME" -- env MANWIDTH=80 man -l "$here/sealsum.1"
  cmp -s "$here/sealsum" "$dist/native/sealsum" || fail "sealsum archive: sealsum is not the native build's"
  needed=$(LC_ALL=C readelf -d "$here/sealsum" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | LC_ALL=C sort | tr '\n' ' ')
  extra=$(tr ' ' '\n' <<<"$needed" | grep -vxE 'libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|ld-linux-x86-64\.so\.2|')
  [ -z "$extra" ] || fail "sealsum archive: sealsum needs $extra"
  if LC_ALL=C readelf -d "$here/sealsum" | grep -qE '\((RPATH|RUNPATH)\)'; then
    fail "sealsum archive: sealsum carries a library search path"
  fi
  LC_ALL=C readelf -l "$here/sealsum" | grep -qF '[Requesting program interpreter: /lib64/ld-linux-x86-64.so.2]' \
    || fail "sealsum archive: sealsum asks for another loader"
  # The newest version of each library's symbols, against Debian 12's.
  newest() { # PREFIX
    objdump -T "$here/sealsum" | grep -oE "\b$1_[0-9.]+" | sed "s/^$1_//" | sort -V | tail -n 1
  }
  for need in GLIBC:2.36 GLIBCXX:3.4.30 CXXABI:1.3.13 GCC:12.0; do
    got=$(newest "${need%%:*}")
    if [ -n "$got" ] && [ "$(printf '%s\n' "$got" "${need#*:}" | sort -V | tail -n 1)" != "${need#*:}" ]; then
      fail "sealsum archive: sealsum needs ${need%%:*}_$got, newer than Debian 12's ${need#*:}"
    fi
  done
  echo "sealsum archive: needs $needed; newest symbols: GLIBC_$(newest GLIBC) GLIBCXX_$(newest GLIBCXX)"
fi
rm -rf "$work/unpacked"
archive_end

# The package: its layout and checksums here; installing it is the Octave test's.
folder=$name-$version
archive_begin "$folder.tar.gz"
mapfile -t files < <(source_files src; for plugin in "${plugins[@]}"; do echo "inst/$plugin.m"; done)
unpack "$dist/$folder.tar.gz" "$folder" DESCRIPTION COPYING INDEX NEWS INSTALL.txt SHA256SUMS \
  post_install.m src/Makefile "${files[@]}"
if [ -f "$work/unpacked/$folder/DESCRIPTION" ]; then
  for line in "Name: $name" "Version: $version" "License: BSD-3-Clause"; do
    grep -qxF "$line" "$work/unpacked/$folder/DESCRIPTION" || fail "package DESCRIPTION: no line '$line'"
  done
  grep -qE '^Depends: octave \(>= [0-9.]+\)$' "$work/unpacked/$folder/DESCRIPTION" || fail "package DESCRIPTION: no Depends on octave"
  grep -q "$name $version" "$work/unpacked/$folder/NEWS" || fail "package NEWS: no entry for $version"
fi
rm -rf "$work/unpacked"
archive_end

# The source archive, built as a user of any other MATLAB or Octave would.
folder=$name-$version-source
archive_begin "$folder.zip"
mapfile -t files < <(source_files tree help)
if unpack "$dist/$folder.zip" "$folder" build_plugins.m PLUGINS Contents.m INSTALL.txt LICENSE SHA256SUMS \
    "${files[@]}"; then
  windows_note "$work/unpacked/$folder/INSTALL.txt"
  grep -q 'mex -setup C++' "$work/unpacked/$folder/INSTALL.txt" || fail "source INSTALL.txt: no mex -setup C++"
  grep -q 'C++17' "$work/unpacked/$folder/INSTALL.txt" || fail "source INSTALL.txt: no C++17"
  grep -q 'R2016a' "$work/unpacked/$folder/INSTALL.txt" || fail "source INSTALL.txt: no R2016a"
  cmp -s "$work/unpacked/$folder/build_plugins.m" "$repo/build_plugins.m" || fail "source archive: build_plugins.m differs"
  same_help_files "source archive" "$work/unpacked/$folder" tree
  spaced="$work/a folder with spaces"
  mkdir -p "$spaced"
  mv "$work/unpacked/$folder" "$spaced/"
  # The path goes in through the environment; from / no other copy is found.
  if ! out=$(cd / && SOURCE_TREE="$spaced/$folder" octave-cli --no-gui --norc --quiet --no-history --eval '
      addpath (getenv ("SOURCE_TREE"));
      [built, ok] = build_plugins ();
      if (! ok) exit (1); endif
      printf ("sealfold from %s\n", which ("sealfold"));
      trace = evalc ("v = sealfold (uint8 ([97 98 99 100]), uint32 (4294967295));");
      printf ("sealfold bytes: %s\n", sprintf ("%02x ", typecast (v, "uint8")));
      printf ("sealfold trace lines: %d\n", numel (strfind (trace, "\n")));
      printf ("rawsingle: %.25g\n", rawsingle (uint8 ([192 73 15 219])));' 2>&1); then
    fail "source archive: build_plugins failed:"$'\n'"$out"
  else
    for line in "sealfold from $spaced/$folder/dist/host/sealfold.mex" "sealfold bytes: b2 ef 92 da " \
        "sealfold trace lines: 6" "rawsingle: -3.1415927410125732421875"; do
      grep -qxF -- "$line" <<<"$out" || fail "source archive: no line '$line' in"$'\n'"$out"
    done
    # build_plugins puts Contents.m beside what it built.
    folder_help "source Contents.m" "$spaced/$folder/dist/host" host
  fi
fi
rm -rf "$work/unpacked" "$spaced"
archive_end

# dist/SHA256SUMS: every archive in dist/, each one verified.
archive_begin "dist/SHA256SUMS"
listed=$(sed 's/^[0-9a-f]*  //' "$dist/SHA256SUMS" | LC_ALL=C sort)
present=$(cd "$dist" && ls -1 -- *.zip *.tar.gz | LC_ALL=C sort)
[ "$listed" = "$present" ] || fail "dist/SHA256SUMS lists:"$'\n'"$listed"$'\n'"dist/ holds:"$'\n'"$present"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "dist/SHA256SUMS"
archive_end
steps_end
