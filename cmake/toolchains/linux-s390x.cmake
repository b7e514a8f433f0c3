# 64-bit IBM Z Linux, big-endian.
set(CROSS_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
