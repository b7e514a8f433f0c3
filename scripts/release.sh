#!/usr/bin/env bash
# Packs the release archives into dist/ from what the builds left there:
#   NAME-VERSION-windows-x86.zip    the Windows pair
#   NAME-VERSION-linux-x86.tar.gz   the Linux pair
#   NAME-VERSION.tar.gz             the Octave package; pkg install compiles it
# Each holds the plug-in files (the package: their sources), the help .m
# files, a short install note and SHA256SUMS. NAME is the package's, from
# octave/DESCRIPTION.in; VERSION is the one in the file VERSION.
# usage: scripts/release.sh   (after the windows-x86 and linux-x86 builds)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
packaging=$repo/packaging
dist=$repo/dist
version=$(head -n 1 "$repo/VERSION")
name=$(sed -n 's/^Name: //p' "$packaging/octave/DESCRIPTION.in")
# Times from the last commit, so the same tree packs to the same bytes.
epoch=$(git -C "$repo" log -1 --format=%ct 2>/dev/null || date +%s)
date=$(date -u -d "@$epoch" +%Y-%m-%d)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fill() { # TEMPLATE OUTPUT
  sed -e "s/@VERSION@/$version/g" -e "s/@NAME@/$name/g" -e "s/@DATE@/$date/g" "$1" > "$2"
}

# Checksums of every file in FOLDER, then the files' times set to the commit's.
seal() {
  (cd "$1" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort \
     | while IFS= read -r f; do sha256sum -- "$f"; done > SHA256SUMS)
  find "$1" -exec touch -h -d "@$epoch" {} +
}

pack_tar() { # FOLDER_NAME ARCHIVE
  tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner -cf - "$1" \
    | gzip -n -9 > "$2.tmp"
  mv "$2.tmp" "$2"
}

pack_zip() { # FOLDER_NAME ARCHIVE
  (cd "$work" && cmake -E tar cf "$2.tmp" --format=zip "$1")
  mv "$2.tmp" "$2"
}

# The Windows and Linux pairs, as built.
for platform in windows-x86 linux-x86; do
  case $platform in
    windows-x86) files=(sealfold.mexw32 rawsingle.dll) note=INSTALL-windows.txt ;;
    linux-x86) files=(sealfold.mexglx rawsingle.mexglx) note=INSTALL-linux.txt ;;
  esac
  folder=$name-$version-$platform
  mkdir "$work/$folder"
  for f in "${files[@]}" sealfold.m rawsingle.m; do
    if [ ! -f "$dist/$platform/$f" ]; then
      echo "$0: $dist/$platform/$f is missing: build the $platform preset first" >&2
      exit 2
    fi
    cp "$dist/$platform/$f" "$work/$folder/"
  done
  fill "$packaging/$note" "$work/$folder/INSTALL.txt"
  seal "$work/$folder"
  if [ "$platform" = windows-x86 ]; then
    pack_zip "$folder" "$dist/$folder.zip"
  else
    pack_tar "$folder" "$dist/$folder.tar.gz"
  fi
  echo "packed dist/$folder"
done

# The Octave package: each plug-in's list and the files it names, flat in
# src/ (the lists name files relative to themselves), the help files in inst/.
folder=$name-$version
package=$work/$folder
mkdir -p "$package/src" "$package/inst"
for unit in checksum/sealfold decoder/rawsingle; do
  source_dir=$repo/$(dirname "$unit")
  list=$repo/$unit.sources
  cp "$list" "$package/src/"
  while IFS= read -r f; do
    cp "$source_dir/$f" "$package/src/"
  done < "$list"
  cp "$repo/$unit.m" "$package/inst/"
done
cp "$packaging/octave/Makefile" "$package/src/"
cp "$packaging/octave/INDEX" "$packaging/COPYING" "$package/"
fill "$packaging/octave/DESCRIPTION.in" "$package/DESCRIPTION"
fill "$packaging/octave/INSTALL.txt" "$package/INSTALL.txt"
seal "$package"
pack_tar "$folder" "$dist/$folder.tar.gz"
echo "packed dist/$folder"
