// The 128-bit width of the carry-less fold: PCLMULQDQ, SSSE3 and SSE4.1.
// Include only from a file compiled for its kernel's row (CMakeLists.txt).
#ifndef CHECKSUM_CRC_CLMUL_OPS128_H
#define CHECKSUM_CRC_CLMUL_OPS128_H

#include "crc_clmul_skeleton.h"

#include <immintrin.h>

namespace checksum {
namespace detail {
namespace {

struct Ops128 : WidthDefaults<Ops128> {
    static constexpr std::size_t prefetchAhead = 4096;
    using V = __m128i;
    static constexpr std::size_t bytes = 16;

    // Reverses each 4-byte group, which turns memory into the CRC-32 stream.
    const __m128i order = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);

    CRC_INLINE static V loadRaw(const std::uint8_t *p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    }
    CRC_INLINE V load(const std::uint8_t *p) const { return _mm_shuffle_epi8(loadRaw(p), order); }
    // Reads sixteen bytes from p, which the callers' count of at least 16
    // allows, and moves them up by `zeros`.
    CRC_INLINE static V loadRawPartial(const std::uint8_t *p, std::size_t zeros) {
        return _mm_shuffle_epi8(loadRaw(p), loadRaw(shiftWindow + 16 - zeros));
    }
    CRC_INLINE V loadPartial(const std::uint8_t *p, std::size_t zeros) const {
        return _mm_shuffle_epi8(loadRawPartial(p, zeros), order);
    }
    CRC_INLINE static V zero() { return _mm_setzero_si128(); }
    CRC_INLINE static V withRegister(V v, std::uint32_t reg, std::size_t word) {
        const V mask = _mm_loadu_si128(reinterpret_cast<const __m128i *>(oneWord + 15 - word));
        return _mm_xor_si128(v, _mm_and_si128(mask, _mm_set1_epi32(static_cast<int>(reg))));
    }
    CRC_INLINE static V broadcast(FoldPair pair) {
        return _mm_set_epi64x(static_cast<long long>(pair.high), static_cast<long long>(pair.low));
    }
    CRC_INLINE static V loadPairs(const FoldPair *pairs) {
        return _mm_load_si128(reinterpret_cast<const __m128i *>(pairs));
    }
    CRC_INLINE static V foldStep(V x, V k, V next) {
        return _mm_xor_si128(
            _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)),
            next);
    }
    CRC_INLINE static V xorOf(V a, V b) { return _mm_xor_si128(a, b); }
    // 96 bits, congruent to the stream, to the register.
    CRC_INLINE static std::uint32_t reduce(V t) {
        const __m128i constants =
            _mm_set_epi64x(static_cast<long long>(crc_params::barrettPoly),
                           static_cast<long long>(crc_params::barrettQuotient));
        const __m128i q = _mm_clmulepi64_si128(t, constants, 0x00);
        const __m128i qp = _mm_clmulepi64_si128(q, constants, 0x10);
        return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(t, qp), 2));
    }
    CRC_INLINE static std::uint32_t lowWord(V v) {
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    }
};

} // namespace
} // namespace detail
} // namespace checksum

#endif
