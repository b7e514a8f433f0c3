// The 256-bit width of the carry-less fold: VPCLMULQDQ and AVX2.
// Include only from a file compiled for its kernel's row (CMakeLists.txt).
#ifndef CHECKSUM_CRC_CLMUL_OPS256_H
#define CHECKSUM_CRC_CLMUL_OPS256_H

#include "crc_clmul_ops128.h"

namespace checksum {
namespace detail {
namespace {

// Sliding over it gives the mask of the 32-bit words from a given one on.
alignas(64) constexpr std::int32_t wordsFrom[16] = {0,  0,  0,  0,  0,  0,  0,  0,
                                                    -1, -1, -1, -1, -1, -1, -1, -1};

struct Ops256 : WidthDefaults<Ops256> {
    static constexpr std::size_t prefetchAhead = 4096;
    using V = __m256i;
    static constexpr std::size_t bytes = 32;

    const __m256i order = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));

    CRC_INLINE static V loadRaw(const std::uint8_t *p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    CRC_INLINE V load(const std::uint8_t *p) const {
        return _mm256_shuffle_epi8(loadRaw(p), order);
    }
    // A masked load: the words before p are neither read nor able to fault.
    CRC_INLINE V loadPartial(const std::uint8_t *p, std::size_t zeros) const {
        const __m256i mask =
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(wordsFrom + 8 - zeros / 4));
        const auto *start =
            reinterpret_cast<const int *>(reinterpret_cast<std::uintptr_t>(p) - zeros);
        return _mm256_shuffle_epi8(_mm256_maskload_epi32(start, mask), order);
    }
    // At any byte count AVX2 has no masked load: each half by the 128-bit
    // width's partial load, or a whole one. Reads p[0..16), which the
    // callers' count of at least 16 allows, and nothing past the block.
    CRC_INLINE static V loadRawPartial(const std::uint8_t *p, std::size_t zeros) {
        if (zeros <= 16) {
            return _mm256_set_m128i(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 - zeros)),
                Ops128::loadRawPartial(p, zeros));
        }
        return _mm256_set_m128i(Ops128::loadRawPartial(p, zeros - 16), _mm_setzero_si128());
    }
    CRC_INLINE static V zero() { return _mm256_setzero_si256(); }
    CRC_INLINE static V withRegister(V v, std::uint32_t reg, std::size_t word) {
        const V mask = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(oneWord + 15 - word));
        return _mm256_xor_si256(v,
                                _mm256_and_si256(mask, _mm256_set1_epi32(static_cast<int>(reg))));
    }
    CRC_INLINE static V broadcast(FoldPair pair) {
        return _mm256_broadcastsi128_si256(Ops128::broadcast(pair));
    }
    CRC_INLINE static V loadPairs(const FoldPair *pairs) {
        return _mm256_load_si256(reinterpret_cast<const __m256i *>(pairs));
    }
    CRC_INLINE static V foldStep(V x, V k, V next) {
        return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00),
                                                 _mm256_clmulepi64_epi128(x, k, 0x11)),
                                next);
    }
    CRC_INLINE static V xorOf(V a, V b) { return _mm256_xor_si256(a, b); }
    CRC_INLINE static __m128i toPart(V v) {
        return _mm_xor_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    }
    CRC_INLINE static std::uint32_t reduce(V v) { return Ops128::reduce(toPart(v)); }
    CRC_INLINE static std::uint32_t lowWord(V v) { return Ops128::lowWord(toPart(v)); }
};

} // namespace
} // namespace detail
} // namespace checksum

#endif
