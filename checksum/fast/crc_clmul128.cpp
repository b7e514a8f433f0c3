// pclmul128: the carry-less fold on 128-bit registers, and the carry-less
// product crcCombine uses with every carry-less kernel. Compiled with
// -mpclmul -mssse3 -msse4.1 (CMakeLists.txt); run only where the CPU has them.
#include "crc_kernels.h"

#if CRC_HAVE_CLMUL

#include "crc_clmul_ops128.h"

namespace checksum {
namespace detail {
namespace {

// Asking for lines 4 KiB ahead lifted the 256-bit loop from 12.6 to 15.6 GB/s
// at 64 MiB on Zen 3, where this width is the best kernel; on Zen 4 it makes
// no difference that the noise lets one see.
constexpr std::size_t prefetchAhead = 4096;

} // namespace

CRC_ENTRY std::uint32_t foldPclmul128(std::uint32_t reg, const std::uint8_t *data,
                                      std::size_t count) {
    return count < 16 ? foldPortable(reg, data, count)
                      : foldCarryless<Ops128, mainLanes, prefetchAhead>(reg, data, count);
}

CRC_ENTRY std::uint32_t loopPclmul128(std::uint32_t, const std::uint8_t *data, std::size_t count) {
    return foldLoopOnly<Ops128, mainLanes>(data, count);
}

// The product of two reflected 32-bit values has 63 bits, x^62 at bit 0; one
// shift left makes it a 64-bit reflected value whose low half is the part from
// x^32 up, which Barrett's two products bring back below x^32.
CRC_ENTRY std::uint32_t multiplyCarryless(std::uint32_t a, std::uint32_t b) {
    const __m128i mask32 = _mm_setr_epi32(-1, 0, 0, 0);
    const __m128i constants = _mm_set_epi64x(static_cast<long long>(crc_params::barrettQuotient64),
                                             static_cast<long long>(crc_params::barrettPoly));
    const __m128i product =
        _mm_slli_epi64(_mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(a)),
                                            _mm_cvtsi32_si128(static_cast<int>(b)), 0x00),
                       1);
    const __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(product, mask32), constants, 0x10);
    const __m128i multiple = _mm_clmulepi64_si128(_mm_and_si128(quotient, mask32), constants, 0x00);
    return static_cast<std::uint32_t>(
        _mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(product, multiple), 4)));
}

} // namespace detail
} // namespace checksum

#endif
