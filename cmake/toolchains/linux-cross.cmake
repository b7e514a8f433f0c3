# The body of the cross toolchains (linux-aarch64.cmake, linux-s390x.cmake),
# which set CROSS_ARCH and include this: Linux for CROSS_ARCH, compiled by
# clang for that target against Debian's cross C and C++ libraries (the cross
# gcc packages cannot be installed beside gcc-multilib, which the 32-bit x86
# build needs). Test programs run under QEMU's user-mode emulator, with the
# cross C library as their root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CROSS_ARCH})
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${CROSS_ARCH}-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET ${CROSS_ARCH}-linux-gnu)
# Debian's binutils for the target, as gcc for it would use them.
foreach(tool AR RANLIB NM OBJDUMP READELF STRIP)
  string(TOLOWER ${tool} name)
  set(CMAKE_${tool} /usr/bin/${CROSS_ARCH}-linux-gnu-${name} CACHE FILEPATH "")
endforeach()
set(CMAKE_LIBRARY_ARCHITECTURE ${CROSS_ARCH}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_ARCH}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# scripts/run-qemu: QEMU with /usr/CROSS_ARCH-linux-gnu as the programs' root.
get_filename_component(run_qemu ${CMAKE_CURRENT_LIST_DIR}/../../scripts/run-qemu ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${run_qemu} ${CROSS_ARCH})
