// vpclmul512: the carry-less fold on 512-bit registers. Compiled with
// -mpclmul -mavx2 -mavx512f -mavx512bw -mvpclmulqdq (CMakeLists.txt); run
// only where the CPU and its operating system have them.
#include "crc_kernels.h"

#if CRC_HAVE_CLMUL

#include "crc_clmul_ops512.h"

namespace checksum {
namespace detail {
namespace {

// Up to 512 bytes every block gets its own multiplier (foldShort), with no
// lanes to start and join; then four lanes to 1 KiB, eight beyond. Measured
// on Zen 4 (interleaved; ratio to ISA-L), foldShort against four lanes: 1.87
// against 1.62 at 64 bytes, 1.27-1.33 against 1.22-1.24 at 256, 1.16-1.27
// against 1.17-1.20 at 512, but 1.06-1.15 against 1.12-1.20 at 1 KiB; four
// lanes had been faster than eight up to 1 KiB, eight beyond (56.1 against
// 54.3 GB/s at 64 KiB).
constexpr std::size_t shortLimit = 512;
constexpr std::size_t shortLanes = 4;
constexpr std::size_t shortLanesLimit = 1024;

// Zen 4's own prefetchers keep up with this loop; asking for lines ahead made
// it slower at 64 MiB (27.5 against 20.9 GB/s at 4 KiB ahead, crc_bench;
// 17.5-18.6 against 22.4 GB/s at 512 bytes to 4 KiB ahead, in a later run).
constexpr std::size_t prefetchAhead = 0;

} // namespace

CRC_ENTRY std::uint32_t foldVpclmul512(std::uint32_t reg, const std::uint8_t *data,
                                       std::size_t count) {
    if (count < 16) {
        return foldPortable(reg, data, count);
    }
    if (count <= shortLimit) {
        return foldShort<Ops512, shortLimit / Ops512::bytes>(reg, data, count);
    }
    return count <= shortLanesLimit
               ? foldCarryless<Ops512, shortLanes, prefetchAhead>(reg, data, count)
               : foldCarryless<Ops512, mainLanes, prefetchAhead>(reg, data, count);
}

CRC_ENTRY std::uint32_t loopVpclmul512(std::uint32_t, const std::uint8_t *data, std::size_t count) {
    return foldLoopOnly<Ops512, mainLanes>(data, count);
}

} // namespace detail
} // namespace checksum

#endif
