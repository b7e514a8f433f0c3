// pmull: the carry-less fold, PMULL and PMULL2 on 128-bit NEON registers,
// and the carry-less product that both ARM kernels' rows multiply with.
// Compiled with its row's instruction set (CMakeLists.txt); run only where
// the CPU has it.
#include "crc_entries.h"

// Empty in a build without the carry-less kernels.
#if CRC_HAVE_PMULL

#include "crc_pmull_ops.h"

CRC_DEFINE_KERNEL(OpsPmull, Pmull)

namespace checksum {
namespace detail {

// As the x86 product (crc_clmul128.cpp): the 63-bit product shifted into a
// 64-bit reflected value, whose part from x^32 up Barrett's two products
// bring back below x^32.
std::uint32_t multiplyPmull(std::uint32_t a, std::uint32_t b) {
    const auto low64 = [](std::uint64_t x, std::uint64_t y) {
        return vgetq_lane_u64(vreinterpretq_u64_p128(vmull_p64(x, y)), 0);
    };
    constexpr std::uint64_t mask32 = 0xFFFFFFFFU;
    const std::uint64_t product = low64(a, b) << 1;
    const std::uint64_t quotient = low64(product & mask32, crc_params::barrettQuotient64);
    const std::uint64_t multiple = low64(quotient & mask32, crc_params::barrettPoly);
    return static_cast<std::uint32_t>((product ^ multiple) >> 32);
}

} // namespace detail
} // namespace checksum

#endif
