// vpclmul512: the carry-less fold on 512-bit registers. Compiled with
// -mpclmul -mavx2 -mavx512f -mavx512bw -mvpclmulqdq (CMakeLists.txt); run
// only where the CPU and its operating system have them.
#include "crc_kernels.h"

#if CRC_HAVE_CLMUL

#include "crc_clmul_ops512.h"

namespace checksum {
namespace detail {
namespace {

// 64-bit code has 32 of these registers, 32-bit code eight. Measured on Zen 4
// (interleaved, best of 15): four lanes were faster up to 1 KiB (15.6 against
// 13.0 GB/s at 64 bytes, 33.5 against 27.6 at 256: fewer lanes to test and to
// join), even at 1 and 4 KiB, and eight from 64 KiB on (56.1 against 54.3),
// so inputs up to 1 KiB take their own instance of the skeleton.
#if defined(__x86_64__)
constexpr std::size_t lanes = 8;
#else
constexpr std::size_t lanes = 4;
#endif
constexpr std::size_t shortLanes = 4;
constexpr std::size_t shortLimit = 1024;

// Zen 4's own prefetchers keep up with this loop; asking for lines ahead made
// it slower at 64 MiB (27.5 against 20.9 GB/s at 4 KiB ahead, crc_bench).
constexpr std::size_t prefetchAhead = 0;

} // namespace

CRC_ENTRY std::uint32_t foldVpclmul512(std::uint32_t reg, const std::uint8_t *data,
                                       std::size_t count) {
    if (count < 16) {
        return foldPortable(reg, data, count);
    }
    return count <= shortLimit ? foldCarryless<Ops512, shortLanes, prefetchAhead>(reg, data, count)
                               : foldCarryless<Ops512, lanes, prefetchAhead>(reg, data, count);
}

CRC_ENTRY std::uint32_t loopVpclmul512(std::uint32_t, const std::uint8_t *data, std::size_t count) {
    return foldLoopOnly<Ops512, lanes>(data, count);
}

} // namespace detail
} // namespace checksum

#endif
