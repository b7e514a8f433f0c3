// vpclmul512: the carry-less fold on 512-bit registers. Compiled with
// -mpclmul -mavx2 -mavx512f -mavx512bw -mvpclmulqdq (CMakeLists.txt); run
// only where the CPU and its operating system have them.
#include "crc_kernels.h"

#if CRC_HAVE_CLMUL

#include "crc_clmul_ops512.h"

namespace checksum {
namespace detail {
namespace {

// 64-bit code has 32 of these registers, 32-bit code eight.
#if defined(__x86_64__)
constexpr std::size_t lanes = 8;
#else
constexpr std::size_t lanes = 4;
#endif
// Up to 1 KiB every block gets its own multiplier (foldShort), with no lanes
// to start and join. Measured on Zen 4 against four lanes (interleaved, best
// of 300): 16.5-16.7 against 14.5-14.8 GB/s at 64 bytes, a tie at 1 KiB;
// running it to 4 KiB (a 4 KiB table) lost 4-8 % there.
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
    return count <= shortLimit ? foldShort<Ops512, shortLimit / Ops512::bytes>(reg, data, count)
                               : foldCarryless<Ops512, lanes, prefetchAhead>(reg, data, count);
}

CRC_ENTRY std::uint32_t loopVpclmul512(std::uint32_t, const std::uint8_t *data, std::size_t count) {
    return foldLoopOnly<Ops512, lanes>(data, count);
}

} // namespace detail
} // namespace checksum

#endif
