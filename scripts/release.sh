#!/usr/bin/env bash
# Packs the release archives into dist/ from what the builds left there:
#   NAME-VERSION-windows-x86.zip    the Windows pair
#   NAME-VERSION-linux-x86.tar.gz   the Linux pair
#   NAME-VERSION.tar.gz             the Octave package; pkg install compiles it
#   NAME-VERSION-source.zip         build_plugins.m and the gateways' sources,
#                                   for every other MATLAB or Octave
#   NAME-VERSION-sealsum-linux-x86_64.tar.gz
#                                   sealsum and its man page, from the native
#                                   build, for any x86-64 Linux with glibc
# Each holds its plug-in files or their sources, the help .m files, a short
# INSTALL.txt, the licence and SHA256SUMS, the MATLAB ones a Contents.m too
# (the sealsum archive: the tool, its man page, the licence and SHA256SUMS);
# dist/SHA256SUMS lists the archives. The plug-ins are those PLUGINS names.
# NAME is packaging/NAME's, VERSION the file VERSION's.
# The same commit packs to the same bytes: every time is the commit's, and
# the archives carry no owners, no packing times and a fixed entry order.
# usage: scripts/release.sh   (after the windows-x86, linux-x86 and native builds)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
packaging=$repo/packaging
dist=$repo/dist
version=$(head -n 1 "$repo/VERSION")
name=$("$here/package-name.sh")
epoch=$(git -C "$repo" log -1 --format=%ct 2>/dev/null || date +%s)
# The release's date, as NEWS gives it; the files' times are the commit's.
date=$("$here/release-date.sh")
# The package's one-line title, for INDEX as well.
title=$(sed -n 's/^Title: //p' "$packaging/octave/DESCRIPTION.in")
# Each plug-in as FOLDER/NAME, and its NAME.
mapfile -t units < "$repo/PLUGINS"
plugins=()
for unit in "${units[@]}"; do plugins+=("$(basename "$unit")"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fill() { # TEMPLATE OUTPUT
  sed -e "s/@VERSION@/$version/g" -e "s/@NAME@/$name/g" -e "s/@DATE@/$date/g" \
    -e "s/@TITLE@/$title/g" "$1" > "$2"
}

# Windows notes get CRLF line ends, for Notepad and for type.
crlf() { # FILE
  sed -i 's/\r*$/\r/' "$1"
}

# Checksums of every file in FOLDER, then the files' times set to the commit's.
seal() {
  (cd "$1" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort \
     | while IFS= read -r f; do sha256sum -- "$f"; done > SHA256SUMS)
  find "$1" -exec touch -h -d "@$epoch" {} +
}

pack_tar() { # FOLDER_NAME ARCHIVE
  tar -C "$work" --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
    --mode='u+rwX,go+rX,go-w' --format=gnu -cf - "$1" | gzip -n -9 > "$2.tmp"
  mv "$2.tmp" "$2"
}

pack_zip() { # FOLDER_NAME ARCHIVE
  (cd "$work" && "$here/pack-zip.py" "$2.tmp" "$1" "$epoch")
  mv "$2.tmp" "$2"
}

# Copies a plug-in's list, the files it names and its help file into FOLDER.
copy_unit() { # UNIT FOLDER_FOR_SOURCES FOLDER_FOR_HELP
  local source_dir list f
  source_dir=$repo/$(dirname "$1")
  list=$repo/$1.sources
  mkdir -p "$2" "$3"
  cp "$list" "$2/"
  while IFS= read -r f; do
    cp "$source_dir/$f" "$2/"
  done < "$list"
  cp "$repo/$1.m" "$3/"
}

# Contents.m, what MATLAB's help shows for the folder that holds the
# plug-ins: a title and version line, then each function with its help
# file's H1 line (%NAME  summary).
contents() { # OUTPUT
  local unit plugin h1 width=0
  for plugin in "${plugins[@]}"; do
    [ "${#plugin}" -gt "$width" ] && width=${#plugin}
  done
  {
    printf '%% %s: %s\n' "$name" "$title"
    printf '%% Version %s %s\n' "$version" "$("$here/release-date.sh" +%d-%b-%Y)"
    printf '%%\n%% Functions\n'
    for unit in "${units[@]}"; do
      plugin=$(basename "$unit")
      h1=$(head -n 1 "$repo/$unit.m")
      if [[ ! $h1 =~ ^%([A-Z0-9_]+)\ \ +([^ ].*)$ ]] || [ "${BASH_REMATCH[1]}" != "${plugin^^}" ]; then
        echo "$0: $unit.m does not start with the H1 line %${plugin^^}  SUMMARY" >&2
        exit 2
      fi
      printf '%%   %-*s - %s\n' "$width" "$plugin" "${BASH_REMATCH[2]}"
    done
  } > "$1"
}

archives=()

# The plug-in file NAME.EXTENSION that the build installed into FOLDER: the
# extension is the build's to choose, per plug-in and platform.
plugin_file() { # FOLDER NAME
  local found=()
  shopt -s nullglob
  for f in "$1/$2".*; do
    [ "${f##*.}" = m ] || found+=("$f")
  done
  shopt -u nullglob
  if [ "${#found[@]}" -ne 1 ]; then
    echo "$0: want one plug-in file $1/$2.*, found ${#found[@]}: build that preset first" >&2
    exit 2
  fi
  printf '%s\n' "${found[0]}"
}

# The Windows and Linux pairs, as built.
for platform in windows-x86 linux-x86; do
  case $platform in
    windows-x86) note=INSTALL-windows.txt ;;
    linux-x86) note=INSTALL-linux.txt ;;
  esac
  folder=$name-$version-$platform
  mkdir "$work/$folder"
  for plugin in "${plugins[@]}"; do
    file=$(plugin_file "$dist/$platform" "$plugin")
    if [ ! -f "$dist/$platform/$plugin.m" ]; then
      echo "$0: $dist/$platform/$plugin.m is missing: build the $platform preset first" >&2
      exit 2
    fi
    cp "$file" "$dist/$platform/$plugin.m" "$work/$folder/"
  done
  cp "$repo/LICENSE" "$work/$folder/"
  contents "$work/$folder/Contents.m"
  fill "$packaging/$note" "$work/$folder/INSTALL.txt"
  if [ "$platform" = windows-x86 ]; then
    crlf "$work/$folder/INSTALL.txt"
    seal "$work/$folder"
    pack_zip "$folder" "$dist/$folder.zip"
    archives+=("$folder.zip")
  else
    seal "$work/$folder"
    pack_tar "$folder" "$dist/$folder.tar.gz"
    archives+=("$folder.tar.gz")
  fi
  echo "packed dist/$folder"
done

# sealsum as the native build made it: its glibc and libstdc++ needs are
# those its dynamic symbols name (docs/sealsum.md; tested on unpacking).
folder=$name-$version-sealsum-linux-x86_64
mkdir "$work/$folder"
for f in sealsum sealsum.1; do
  if [ ! -f "$dist/native/$f" ]; then
    echo "$0: $dist/native/$f is missing: build the native preset first" >&2
    exit 2
  fi
  cp "$dist/native/$f" "$work/$folder/"
done
if ! LC_ALL=C readelf -h "$work/$folder/sealsum" | grep -q 'Machine: *Advanced Micro Devices X86-64'; then
  echo "$0: $dist/native/sealsum is not an x86-64 program" >&2
  exit 2
fi
cp "$repo/LICENSE" "$work/$folder/"
seal "$work/$folder"
pack_tar "$folder" "$dist/$folder.tar.gz"
archives+=("$folder.tar.gz")
echo "packed dist/$folder"

# The Octave package: each plug-in's list and the files it names, flat in
# src/ (the lists name files relative to themselves), the help files in inst/.
folder=$name-$version
package=$work/$folder
for unit in "${units[@]}"; do
  copy_unit "$unit" "$package/src" "$package/inst"
done
cp "$packaging/octave/Makefile" "$package/src/"
cp "$packaging/octave/post_install.m" "$package/"
cp "$repo/NEWS" "$package/"
fill "$packaging/octave/INDEX.in" "$package/INDEX"
cp "$repo/LICENSE" "$package/COPYING"
fill "$packaging/octave/DESCRIPTION.in" "$package/DESCRIPTION"
fill "$packaging/octave/INSTALL.txt" "$package/INSTALL.txt"
seal "$package"
pack_tar "$folder" "$dist/$folder.tar.gz"
archives+=("$folder.tar.gz")
echo "packed dist/$folder"

# The sources for every other host, in the repository's own layout, which
# build_plugins.m expects beside itself.
folder=$name-$version-source
source=$work/$folder
for unit in "${units[@]}"; do
  copy_unit "$unit" "$source/$(dirname "$unit")" "$source/$(dirname "$unit")"
done
cp "$repo/build_plugins.m" "$repo/PLUGINS" "$repo/LICENSE" "$source/"
contents "$source/Contents.m"
fill "$packaging/INSTALL-source.txt" "$source/INSTALL.txt"
crlf "$source/INSTALL.txt"
seal "$source"
pack_zip "$folder" "$dist/$folder.zip"
archives+=("$folder.zip")
echo "packed dist/$folder"

# One list over the archives themselves.
(cd "$dist" && sha256sum -- "${archives[@]}" > SHA256SUMS.tmp && mv SHA256SUMS.tmp SHA256SUMS)
echo "listed dist/SHA256SUMS"
