// vpclmul256: the carry-less fold on 256-bit registers. Compiled with
// -mpclmul -mavx2 -mvpclmulqdq (CMakeLists.txt); run only where the CPU and
// its operating system have them.
#include "crc_kernels.h"

#if CRC_HAVE_CLMUL

#include "crc_clmul_ops256.h"

namespace checksum {
namespace detail {
namespace {

// Asking for lines 4 KiB ahead lifted the 256-bit loop from 12.6 to 15.6 GB/s
// at 64 MiB on Zen 3, where this width is the best kernel; on Zen 4 it makes
// no difference that the noise lets one see.
constexpr std::size_t prefetchAhead = 4096;

} // namespace

CRC_ENTRY std::uint32_t foldVpclmul256(std::uint32_t reg, const std::uint8_t *data,
                                       std::size_t count) {
    return count < 16 ? foldPortable(reg, data, count)
                      : foldCarryless<Ops256, mainLanes, prefetchAhead>(reg, data, count);
}

CRC_ENTRY std::uint32_t loopVpclmul256(std::uint32_t, const std::uint8_t *data, std::size_t count) {
    return foldLoopOnly<Ops256, mainLanes>(data, count);
}

} // namespace detail
} // namespace checksum

#endif
