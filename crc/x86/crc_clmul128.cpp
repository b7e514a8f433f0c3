// pclmul128: the carry-less fold, PCLMULQDQ on 128-bit registers, and the
// carry-less product that every carry-less kernel's row multiplies with.
// Compiled with its row's instruction set (CMakeLists.txt); run only where
// the CPU has it.
#include "crc_entries.h"

// Empty in a build without the carry-less kernels.
#if CRC_HAVE_CLMUL

#include "crc_clmul_ops128.h"

CRC_DEFINE_KERNEL(Ops128, Pclmul128)

namespace checksum {
namespace detail {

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
