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
  [ "$products" = "librawbytes-crc.a librawbytes-crc.so librawbytes-crc.so.1 librawbytes-crc.so.$version " ] ||
    fail "$label built more than the library: $products"
  if grep -E '^_?(RAWBYTES_)?(GTest|benchmark|ZLIB|Python3|ISAL|HELP2MAN|BENCH_PLOT)[A-Za-z_]*:' "$cache"; then
    fail "$label looked for a package only the tests, tools or benchmark need"
  fi
}

# inspect LABEL ARG...: tests/consumers/inspect_build.py, passed on its last line.
inspect() {
  local label=$1 out
  shift
  out=$(/usr/bin/python3 "$here/inspect_build.py" "$@" 2>&1) || true
  if tail -n 1 <<<"$out" | grep -q '^inspect_build: ok: '; then
    step_pass "$label: $(tail -n 1 <<<"$out")"
  else
    fail "$label: $out"
  fi
}

# Every function and macro our CMake files define: none may reach a project
# that includes this one.
mapfile -t commands < <(find "$repo" \( -path "$repo/out" -o -path "$repo/dist" -o -path "$repo/.git" \
  -o -path "$here" \) -prune -o \( -name CMakeLists.txt -o -name '*.cmake' \) -print0 |
  xargs -0 sed -nE 's/^[[:space:]]*(function|macro)[[:space:]]*\([[:space:]]*([A-Za-z0-9_]+).*/\2/p' |
  sort -u)
if [ "${#commands[@]}" -eq 0 ] || ! printf '%s\n' "${commands[@]}" | grep -qx add_googletest; then
  fail "reading the functions of the CMake files found ${#commands[@]}, add_googletest not among them"
fi
command_list=$(IFS=';' && echo "${commands[*]}")

# subproject LABEL FOLDER LANGUAGES SOURCE ARG...: the consumer project built
# in FOLDER, with the library's sources in SOURCE once configured; its
# programs run, its products and cache checked, and the library's compile
# lines free of -Werror.
subproject() {
  local label=$1 folder=$2 languages=$3 source=$4 tree
  shift 4
  if configure_and_build "$here/subproject" "$folder" "-DCONSUMER_LANGUAGES=$languages" \
    "-DRAWBYTES_COMMANDS=$command_list" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@"; then
    run "$label c static" "$folder/check_c_static" "$label c static" "$version"
    run "$label c shared" "$folder/check_c_shared" "$label c shared" "$version"
    if [ "$languages" != C ]; then
      run "$label c++" "$folder/check_cxx" "$label c++" "$version"
    fi
    tree=$(sed -n 's/^rawbytes_BINARY_DIR:STATIC=//p' "$folder/CMakeCache.txt")
    only_the_library "$label" "$tree" "$folder/CMakeCache.txt"
    inspect "$label: compile lines" werror "$folder" "$source"
    inspect "$label: cache" cache "$folder" rawbytes_consumer_subproject_ CONSUMER_
  fi
}

echo "== add_subdirectory, beside targets named gtest, benchmark, crc_fast and more"
subproject add_subdirectory "$work/add_subdirectory" "C;CXX" "$repo" -DRAWBYTES_SOURCE_DIR="$repo"
echo "== add_subdirectory into a C-only project"
subproject "add_subdirectory C-only" "$work/add_subdirectory_c" C "$repo" -DRAWBYTES_SOURCE_DIR="$repo"

echo "== FetchContent of the sources, from a local archive"
(cd "$repo" && git ls-files -co --exclude-standard -z | grep -zv '^out/\|^dist/' |
  tar --null -T - --transform 's|^|rawbytes/|' -czf "$work/rawbytes-src.tar.gz")
subproject FetchContent "$work/fetchcontent" "C;CXX" "$work/fetchcontent-deps/rawbytes-src" \
  -DRAWBYTES_URL="$work/rawbytes-src.tar.gz" -DFETCHCONTENT_BASE_DIR="$work/fetchcontent-deps"
echo "== FetchContent into a C-only project"
subproject "FetchContent C-only" "$work/fetchcontent_c" C "$work/fetchcontent_c-deps/rawbytes-src" \
  -DRAWBYTES_URL="$work/rawbytes-src.tar.gz" -DFETCHCONTENT_BASE_DIR="$work/fetchcontent_c-deps"

# By commit id, as docs/library.md shows: the committed sources, so only in a
# git checkout.
if head=$(git -C "$repo" rev-parse --verify -q HEAD); then
  echo "== FetchContent by GIT_TAG, the commit $head"
  subproject "FetchContent git" "$work/fetchcontent_git" "C;CXX" "$work/fetchcontent_git-deps/rawbytes-src" \
    -DRAWBYTES_GIT="file://$repo" -DRAWBYTES_GIT_TAG="$head" -DFETCHCONTENT_BASE_DIR="$work/fetchcontent_git-deps"
  # A clone inside the checkout's tree would show in its git status.
  rm -rf "$work/fetchcontent_git-deps/rawbytes-src/.git"
else
  echo "FetchContent by GIT_TAG: skipped, not a git checkout"
fi

# Built on its own, the project keeps its warnings as errors.
grep -q -- '-Werror' "$build/crc/CMakeFiles/rawbytes_crc_objects.dir/flags.make" ||
  fail "the library's own build ($build) compiles without -Werror"

# configure_hidden FOLDER ARG...: rawbytes configured on its own with every
# optional tool out of reach (hide_tools.cmake; GoogleTest's sources pointed
# at a folder that has none); the log in FOLDER.log.
configure_hidden() {
  local folder=$1
  shift
  cmake -S "$repo" -B "$folder" -DCMAKE_PROJECT_rawbytes_INCLUDE="$here/hide_tools.cmake" \
    -DRAWBYTES_GTEST_SOURCE_DIR="$work/no-googletest" "$@" >"$folder.log" 2>&1
}

echo "== the default options on a machine without the optional tools"
if configure_hidden "$work/no-tools"; then
  skipped=$(grep '^-- rawbytes: skipping ' "$work/no-tools.log" | sed 's/^-- rawbytes: skipping \([^:]*\):.*/\1/' |
    tr '\n' ';')
  if [ "$skipped" = "the tests;the benchmarks;sealsum's man page;" ]; then
    step_pass "configure said, one line each, that it skips: $skipped"
  else
    cat "$work/no-tools.log"
    fail "without the optional tools, configure should skip the tests, the benchmarks and the man page, one line each; it skipped: $skipped"
  fi
  if cmake --build "$work/no-tools" -j "$(nproc)" >>"$work/no-tools.log" 2>&1; then
    for f in crc/librawbytes-crc.so.1 crc/librawbytes-crc.a tools/sealsum; do
      [ -e "$work/no-tools/$f" ] || fail "without the optional tools: $f not built"
    done
    [ ! -e "$work/no-tools/tools/sealsum.1" ] || fail "without help2man, a man page was made"
    out=$("$work/no-tools/tools/sealsum" --version 2>&1) && grep -qF "$version" <<<"$out" ||
      fail "without the optional tools: sealsum --version gave: $out"
  else
    cat "$work/no-tools.log"
    fail "without the optional tools: the build failed"
  fi
else
  cat "$work/no-tools.log"
  fail "without the optional tools, the default configure failed"
fi
# ON asks for a part by name: what it needs, missing, is an error.
for case in "TESTS:the tests" "BENCH:the benchmarks" "TOOLS:sealsum's man page"; do
  option=RAWBYTES_BUILD_${case%%:*}
  if configure_hidden "$work/no-tools-${case%%:*}" "-D$option=ON"; then
    fail "$option=ON configured without the tools it needs"
  # CMake wraps the message's lines; read as one.
  elif tr -s ' \n' '  ' <"$work/no-tools-${case%%:*}.log" |
    grep -qF "$option=ON asks for ${case#*:}, but this is not found"; then
    step_pass "$option=ON without its tools: configure stopped, saying why"
  else
    cat "$work/no-tools-${case%%:*}.log"
    fail "$option=ON without its tools failed for another reason"
  fi
done

echo "== the default options on this machine, which has the optional tools"
if cmake -S "$repo" -B "$work/all-tools" >"$work/all-tools.log" 2>&1; then
  targets=$(cmake --build "$work/all-tools" --target help)
  if grep -q '^-- rawbytes: skipping' "$work/all-tools.log"; then
    fail "with every tool there, configure skipped: $(grep '^-- rawbytes: skipping' "$work/all-tools.log")"
  elif grep -qx '\.\.\. crc_bench' <<<"$targets" && grep -qx '\.\.\. sealsum' <<<"$targets" &&
    grep -qx '\.\.\. crc_c_api_test' <<<"$targets" && grep -q 'help2man' "$work/all-tools/tools/CMakeFiles/sealsum.dir/build.make"; then
    step_pass "AUTO with every tool there: the tests, the benchmarks, sealsum and its man page are built"
  else
    fail "AUTO with every tool there left out a part; targets: $(tr '\n' ' ' <<<"$targets")"
  fi
else
  cat "$work/all-tools.log"
  fail "the default configure failed on this machine"
fi

echo "== the library preset without the optional tools: built, installed, used"
if configure_hidden "$work/library" --preset library &&
  cmake --build "$work/library" -j "$(nproc)" >>"$work/library.log" 2>&1 &&
  cmake --install "$work/library" --prefix "$work/library-prefix" >>"$work/library.log" 2>&1; then
  ! grep '^-- rawbytes: skipping' "$work/library.log" || fail "the library preset looked for an optional tool"
  only_the_library "library preset" "$work/library" "$work/library/CMakeCache.txt"
  installed=$(cd "$work/library-prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' |
    sed 's|^lib/[^/]*-linux-gnu/|lib/|' | sort | tr '\n' ' ')
  expected="include/rawbytes/crc.h include/rawbytes/crc.hpp lib/cmake/rawbytes/rawbytesConfig.cmake"
  expected+=" lib/cmake/rawbytes/rawbytesConfigVersion.cmake lib/cmake/rawbytes/rawbytesTargets-release.cmake"
  expected+=" lib/cmake/rawbytes/rawbytesTargets.cmake lib/librawbytes-crc.a lib/librawbytes-crc.so"
  expected+=" lib/librawbytes-crc.so.1 lib/librawbytes-crc.so.$version lib/pkgconfig/rawbytes-crc.pc "
  if [ "$installed" = "$expected" ]; then
    step_pass "the library preset installed the library, its headers, CMake package and pkg-config file alone"
  else
    fail "the library preset installed: $installed; expected: $expected"
  fi
  if configure_and_build "$here/find_package_c" "$work/library-find_package_c" \
    -DCMAKE_PREFIX_PATH="$work/library-prefix"; then
    run "library preset static" "$work/library-find_package_c/check_static" "library preset static" "$version"
  fi
else
  cat "$work/library.log"
  fail "the library preset without the optional tools: configure, build or install failed"
fi

echo "kernel chosen for this CPU: $best_kernel"
steps_end
