#!/usr/bin/env bash
# Installs, on Debian 12, whatever building and testing need and is missing:
# the cross and multilib compilers, Wine for the Windows files, Octave,
# GoogleTest and Google Benchmark, clang for the sanitizers and fuzzers
# and (with the cross C++ libraries and QEMU) for the ARM and IBM Z builds,
# the Python module's build and test packages (setuptools, build, pytest,
# numpy, Dask), the Debian packaging and checking tools.
# Quiet and quick when everything is there already.
set -euo pipefail

packages=(
  make cmake g++ python3 clang-format help2man man-db pkg-config shellcheck
  g++-multilib
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386
  googletest libgtest-dev libbenchmark-dev zlib1g-dev libisal-dev xxhash
  python3-matplotlib
  clang-14 libclang-rt-14-dev llvm-14
  valgrind libc6-dbg:i386
  octave liboctave-dev
  qemu-user-static
  binutils-aarch64-linux-gnu libstdc++-12-dev-arm64-cross
  binutils-s390x-linux-gnu libstdc++-12-dev-s390x-cross
  python3-dev python3-setuptools python3-build python3-wheel python3-venv python3-pytest
  python3-numpy python3-dask python3-distributed dh-python pybuild-plugin-pyproject
  build-essential debhelper dh-octave dh-octave-autopkgtest lintian autopkgtest autodep8 devscripts fakeroot
)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
