# 64-bit ARM Linux; QEMU_CPU in the environment picks the emulated CPU
# (default: max).
set(CROSS_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
