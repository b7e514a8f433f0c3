// pmull: the carry-less fold on 64-bit ARM, and the carry-less product
// crcCombine uses with both ARM carry-less kernels. Compiled with
// -march=armv8-a+crypto (CMakeLists.txt); run only where the CPU has PMULL.
#include "crc_kernels.h"

#if CRC_HAVE_PMULL

#include "crc_pmull_ops.h"

namespace checksum {
namespace detail {

std::uint32_t foldPmull(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    return foldPmullWidth(reg, data, count);
}

std::uint32_t loopPmull(std::uint32_t, const std::uint8_t *data, std::size_t count) {
    return loopPmullWidth(data, count);
}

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
