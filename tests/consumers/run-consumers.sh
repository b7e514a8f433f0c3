#!/usr/bin/env bash
# The library as a user outside this repository gets it: installed from the
# build BUILD into a prefix, then found by CMake (in C and C++), by pkg-config
# (linked shared, then static), loaded with dlopen, and built from source by
# add_subdirectory and by FetchContent. Each consumer is a project of its own,
# built in a folder under WORK; each passes only on its printed success line,
# once with the kernel chosen for this CPU and once with the portable kernel
# asked for by CRC_FAST_KERNEL.
# usage: run-consumers.sh BUILD WORK
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
here=$repo/tests/consumers
# shellcheck source=tests/support/steps.sh
. "$repo/tests/support/steps.sh"
version=$(head -n 1 "$repo/VERSION")
rm -rf "${work:?}"/*
prefix=$work/prefix
best_kernel=

steps_begin "consumers"
fail() {
  step_fail "$*"
}

# run LABEL COMMAND...: the consumer must print its success line, with the
# same kernel as every other consumer, and name "portable" when asked for it.
run() {
  local label=$1
  shift
  local out expected kernel
  for kernel in "" portable; do
    if ! out=$(env ${kernel:+CRC_FAST_KERNEL=$kernel} "$@" 2>&1); then
      fail "$label (CRC_FAST_KERNEL=$kernel): exit status $?: $out"
      continue
    fi
    if [ -z "$kernel" ] && [ -z "$best_kernel" ]; then
      best_kernel=$(sed -n 's/^rawbytes consumer ok: .*, kernel \(.*\)$/\1/p' <<<"$out")
    fi
    expected="rawbytes consumer ok: $label, kernel ${kernel:-$best_kernel}"
    if [ "$out" = "$expected" ] && [ -n "$best_kernel" ]; then
      step_pass "$out${kernel:+ (forced)}"
    else
      fail "$label (CRC_FAST_KERNEL=$kernel): expected \"$expected\", got: $out"
    fi
  done
}

configure_and_build() {
  local source=$1 binary=$2
  shift 2
  cmake -S "$source" -B "$binary" -DCMAKE_BUILD_TYPE=Release "$@" >"$binary.log" 2>&1 &&
    cmake --build "$binary" -j "$(nproc)" >>"$binary.log" 2>&1 || {
    cat "$binary.log"
    fail "building $(basename "$binary")"
    return 1
  }
}

echo "== install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
libdir=$(dirname "$(find "$prefix" -name 'librawbytes-crc.so.1' -print -quit)")
for f in "$libdir/librawbytes-crc.so.1" "$libdir/librawbytes-crc.a" "$prefix/bin/sealsum" \
  "$prefix/share/man/man1/sealsum.1" "$prefix/include/rawbytes/crc.h" \
  "$prefix/include/rawbytes/crc.hpp" "$libdir/pkgconfig/rawbytes-crc.pc" \
  "$libdir/cmake/rawbytes/rawbytesConfig.cmake" "$libdir/cmake/rawbytes/rawbytesConfigVersion.cmake"; do
  [ -e "$f" ] || fail "not installed: ${f#$prefix/}"
done
# The prefix lies inside the repository here, so it is taken out first.
if find "$prefix/include" "$libdir/cmake" "$libdir/pkgconfig" -type f -exec cat {} + |
  sed "s|$prefix|PREFIX|g" | grep -F -e "$repo" -e "$build"; then
  fail "an installed header, CMake or pkg-config file names the source or build tree"
fi
if find "$prefix" -name '*mex*' -o -name 'native' | grep .; then
  fail "the plug-in layout came along with the library's"
fi

echo "== the same install for a packager: prefix /usr under DESTDIR"
DESTDIR=$work/destdir cmake --install "$build" --prefix /usr >"$work/destdir.log"
pc=$(find "$work/destdir" -name rawbytes-crc.pc -print -quit)
grep -qx 'prefix=/usr' "$pc" || fail "rawbytes-crc.pc under DESTDIR does not say prefix=/usr"

echo "== find_package, C and C++"
for lang in c cxx; do
  if configure_and_build "$here/find_package_$lang" "$work/find_package_$lang" \
    -DCMAKE_PREFIX_PATH="$prefix"; then
    run "find_package $lang shared" "$work/find_package_$lang/check_shared" \
      "find_package $lang shared" "$version"
    run "find_package $lang static" "$work/find_package_$lang/check_static" \
      "find_package $lang static" "$version"
    readelf -d "$work/find_package_$lang/check_shared" | grep -q 'librawbytes-crc.so.1' ||
      fail "find_package $lang: check_shared does not load librawbytes-crc.so.1"
    ! readelf -d "$work/find_package_$lang/check_static" | grep -q 'librawbytes-crc' ||
      fail "find_package $lang: check_static loads the shared library"
  fi
done

echo "== pkg-config, a C program linked shared and then static"
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion rawbytes-crc)" = "$version" ] || fail "pkg-config --modversion"
mkdir -p "$work/pkg-config"
# pkg-config escapes a space in a path as a shell reads it, so its flags go
# through the shell's own reading (eval), as a Makefile's would.
flags() { pkg-config "$@" rawbytes-crc; }
eval "cc -std=c99 -Wall -Wextra -Wpedantic -Werror $(flags --cflags) \
  \"\$here/check.c\" -o \"\$work/pkg-config/check_shared\" $(flags --libs)"
run "pkg-config shared" env LD_LIBRARY_PATH="$libdir" "$work/pkg-config/check_shared" \
  "pkg-config shared" "$version"
readelf -d "$work/pkg-config/check_shared" | grep -q 'librawbytes-crc.so.1' ||
  fail "pkg-config shared: does not load librawbytes-crc.so.1"
eval "cc -std=c99 -Wall -Wextra -Wpedantic -Werror -static $(flags --static --cflags) \
  \"\$here/check.c\" -o \"\$work/pkg-config/check_static\" $(flags --static --libs)"
run "pkg-config static" "$work/pkg-config/check_static" "pkg-config static" "$version"
! readelf -d "$work/pkg-config/check_static" 2>/dev/null | grep -q 'NEEDED' ||
  fail "pkg-config static: the program loads shared libraries"

echo "== dlopen"
mkdir -p "$work/dlopen"
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$here/dlopen.c" -o "$work/dlopen/dlopen" -ldl
run "dlopen" "$work/dlopen/dlopen" "$libdir/librawbytes-crc.so.1" "dlopen" "$version"

# The products of the library's part of a subproject build: the library
# alone, and no package of the tests, tools or benchmark looked for.
only_the_library() {
  local label=$1 tree=$2 cache=$3 products
  products=$(cd "$tree" && find . -path '*/CMakeFiles' -prune -o \( -type f -o -type l \) \
    \( -name '*.a' -o -name '*.so*' -o -perm -u+x \) -print | sed 's|.*/||' | sort | tr '\n' ' ')
  [ "$products" = "librawbytes-crc.a librawbytes-crc.so librawbytes-crc.so.${version%%.*} librawbytes-crc.so.$version " ] ||
    fail "$label built more than the library: $products"
  if grep -E '^_?(GTest|benchmark|ZLIB|Python3|ISAL|HELP2MAN)[A-Za-z_]*:' "$cache"; then
    fail "$label looked for a package only the tests, tools or benchmark need"
  fi
}

echo "== add_subdirectory, beside targets named gtest, benchmark, crc_fast and more"
if configure_and_build "$here/subproject" "$work/add_subdirectory" -DRAWBYTES_SOURCE_DIR="$repo"; then
  run "add_subdirectory c++" "$work/add_subdirectory/check_cxx" "add_subdirectory c++" "$version"
  run "add_subdirectory c" "$work/add_subdirectory/check_c" "add_subdirectory c" "$version"
  only_the_library add_subdirectory "$work/add_subdirectory/rawbytes" \
    "$work/add_subdirectory/CMakeCache.txt"
fi

echo "== FetchContent of the sources, from a local archive"
(cd "$repo" && git ls-files -co --exclude-standard -z | grep -zv '^out/\|^dist/' |
  tar --null -T - --transform 's|^|rawbytes/|' -czf "$work/rawbytes-src.tar.gz")
if configure_and_build "$here/subproject" "$work/fetchcontent" \
  -DRAWBYTES_URL="$work/rawbytes-src.tar.gz" -DFETCHCONTENT_BASE_DIR="$work/fetchcontent-deps"; then
  run "FetchContent c++" "$work/fetchcontent/check_cxx" "FetchContent c++" "$version"
  run "FetchContent c" "$work/fetchcontent/check_c" "FetchContent c" "$version"
  only_the_library FetchContent "$work/fetchcontent-deps/rawbytes-build" \
    "$work/fetchcontent/CMakeCache.txt"
fi

echo "kernel chosen for this CPU: $best_kernel"
steps_end
