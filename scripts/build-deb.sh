#!/usr/bin/env bash
# Builds the Debian binary packages with dpkg-buildpackage, each source
# package from a scratch export under WORKDIR:
#   octave-rawbytes  from the Octave package dist/NAME-VERSION.tar.gz, by
#                    dh-octave, as Debian builds Octave packages; its tests
#                    run during the build and must all pass
#   rawbytes         from the repository, by CMake's install rules: sealsum,
#                    librawbytes-crc1 and librawbytes-crc-dev; and by pybuild
#                    the Python module, python3-rawbytes
# and copies the .deb, .changes and .buildinfo files into OUTDIR. The
# debian/ folders are packaging/debian/SOURCE/debian, with the changelog
# and the copyright file filled in here. A failed build shows its whole log.
# usage: scripts/build-deb.sh [WORKDIR OUTDIR]   (default out/deb dist/deb;
#        after make release, which makes the Octave package)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
packaging=$repo/packaging/debian
version=$(head -n 1 "$repo/VERSION")
name=$("$here/package-name.sh")
mkdir -p "${1:-$repo/out/deb}" "${2:-$repo/dist/deb}"
work=$(cd "${1:-$repo/out/deb}" && pwd)
out=$(cd "${2:-$repo/dist/deb}" && pwd)

# The changelog's newest entry is the release in VERSION.
logged=$(sed -n '1s/^@SOURCE@ (\(.*\)-[0-9]*).*/\1/p' "$packaging/changelog.in")
if [ "$logged" != "$version" ]; then
  echo "$0: packaging/debian/changelog.in starts at $logged, VERSION says $version" >&2
  exit 2
fi

# Copies SOURCE's debian/ folder into TREE, with its changelog, a copyright
# file that carries LICENSE's holder and text, and the shared lintian
# overrides.
debian_dir() { # SOURCE TREE
  cp -R "$packaging/$1/debian" "$2/"
  sed -e "s/@SOURCE@/$1/" -e "s/@DATE@/$("$here/release-date.sh" -R)/" \
    "$packaging/changelog.in" > "$2/debian/changelog"
  local holder
  holder=$(sed -n 's/^Copyright (c) \([0-9-]*\), \(.*\)$/\1 \2/p' "$repo/LICENSE")
  # The licence text after its title and copyright line, as a field's body.
  sed -n '/^Copyright (c)/,$p' "$repo/LICENSE" | tail -n +3 \
    | sed -e 's/^$/./' -e 's/^/ /' > "$work/licence-body"
  sed -e "s/@COPYRIGHT@/$holder/" -e "/@LICENSE@/{r $work/licence-body" -e 'd}' \
    "$packaging/copyright.in" > "$2/debian/copyright"
  rm "$work/licence-body"
  # The overrides every binary package shares, after its own.
  local package
  for package in $(sed -n 's/^Package: //p' "$2/debian/control"); do
    sed "s/@PACKAGE@/$package/g" "$packaging/lintian-overrides.in" >> "$2/debian/$package.lintian-overrides"
  done
}

# Builds TREE's binary packages beside it, in a clean environment of its own:
# the system's programs alone on PATH, as on a Debian build machine (a
# python3 of another installation there would miss Debian's modules).
build() { # TREE
  local log
  log=$work/$(basename "$1").log
  mkdir -p "$work/home"
  if ! (cd "$1" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL HOME="$work/home" LC_ALL=C.UTF-8 \
      PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      DEB_BUILD_OPTIONS="noautodbgsym parallel=$(nproc)" dpkg-buildpackage -us -uc -b) > "$log" 2>&1; then
    cat "$log"
    echo "$0: building $(basename "$1") failed (log: $log)" >&2
    exit 1
  fi
  echo "built $(basename "$1")"
}

# Each source package in a fresh folder of its own. dpkg-buildpackage hands
# the build folder to the compiler inside CFLAGS (-ffile-prefix-map, which
# keeps it out of the binaries), where a space cuts it, and lintian misreads
# a path outside ASCII: so the folder lies in /tmp, linked from WORKDIR.
fresh() { # SOURCE
  if [ -L "$work/$1" ]; then
    rm -rf "$(readlink "$work/$1")"
  fi
  rm -rf "${work:?}/$1"
  ln -s "$(mktemp -d /tmp/rawbytes-deb.XXXXXX)" "$work/$1"
}

# octave-rawbytes, from the Octave package as users get it.
tarball=$repo/dist/$name-$version.tar.gz
if [ ! -f "$tarball" ]; then
  echo "$0: $tarball is missing: run make release first" >&2
  exit 2
fi
fresh octave-rawbytes
tar -C "$work/octave-rawbytes" -xzf "$tarball"
tree=$work/octave-rawbytes/octave-rawbytes-$version
mv "$work/octave-rawbytes/$name-$version" "$tree"
debian_dir octave-rawbytes "$tree"
build "$tree"

# rawbytes, from the repository's tracked files as they are in the work tree.
fresh rawbytes
tree=$work/rawbytes/rawbytes-$version
mkdir "$tree"
git -C "$repo" ls-files -z | (cd "$repo" && tar --null -T - -cf -) | tar -C "$tree" -xf -
debian_dir rawbytes "$tree"
build "$tree"

rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo
for source in octave-rawbytes rawbytes; do
  cp "$work/$source"/*.deb "$work/$source"/*.changes "$work/$source"/*.buildinfo "$out/"
done
echo "copied into $out: $(cd "$out" && echo *.deb)"
