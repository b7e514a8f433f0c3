# 64-bit ARM Linux, compiled by clang for that target against Debian's cross
# C and C++ libraries (the cross gcc packages cannot be installed beside
# gcc-multilib, which the 32-bit x86 build needs). Test programs run under
# QEMU's user-mode emulator, with the cross C library as their root; QEMU_CPU
# in the environment picks the emulated CPU (default: max).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
# Debian's binutils for the target, as gcc for it would use them.
foreach(tool AR RANLIB NM OBJDUMP READELF STRIP)
  string(TOLOWER ${tool} name)
  set(CMAKE_${tool} /usr/bin/aarch64-linux-gnu-${name} CACHE FILEPATH "")
endforeach()
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# scripts/run-qemu: QEMU with /usr/aarch64-linux-gnu as the programs' root.
get_filename_component(run_qemu ${CMAKE_CURRENT_LIST_DIR}/../../scripts/run-qemu ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${run_qemu} aarch64)
