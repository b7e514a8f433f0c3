// The 512-bit width of the carry-less fold: VPCLMULQDQ, AVX-512 F and BW.
// Include only from a file compiled for its kernel's row (CMakeLists.txt).
#ifndef CHECKSUM_CRC_CLMUL_OPS512_H
#define CHECKSUM_CRC_CLMUL_OPS512_H

#include "crc_clmul_ops128.h"

namespace checksum {
namespace detail {
namespace {

// GCC's plain forms of the broadcast and extract start from an "undefined"
// register that its own warning calls uninitialised; the zero-masked forms
// are the same instructions with every element kept.
struct Ops512 : WidthDefaults<Ops512> {
    static constexpr std::size_t shortLimit = 512;
    static constexpr std::size_t shortLanes = 4;
    static constexpr std::size_t shortLanesLimit = 1024;
    using V = __m512i;
    static constexpr std::size_t bytes = 64;

    const __m512i order = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));

    CRC_INLINE static V loadRaw(const std::uint8_t *p) { return _mm512_loadu_si512(p); }
    CRC_INLINE V load(const std::uint8_t *p) const {
        return _mm512_shuffle_epi8(loadRaw(p), order);
    }
    // A masked load: the bytes before p are neither read nor able to fault.
    CRC_INLINE static V loadRawPartial(const std::uint8_t *p, std::size_t zeros) {
        const auto keep = static_cast<__mmask64>(~std::uint64_t{0} << zeros);
        const auto *start =
            reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(p) - zeros);
        return _mm512_maskz_loadu_epi8(keep, start);
    }
    CRC_INLINE V loadPartial(const std::uint8_t *p, std::size_t zeros) const {
        return _mm512_shuffle_epi8(loadRawPartial(p, zeros), order);
    }
    CRC_INLINE static V zero() { return _mm512_setzero_si512(); }
    CRC_INLINE static V withRegister(V v, std::uint32_t reg, std::size_t word) {
        return _mm512_mask_xor_epi32(v, static_cast<__mmask16>(1U << word), v,
                                     _mm512_set1_epi32(static_cast<int>(reg)));
    }
    CRC_INLINE static V broadcast(FoldPair pair) {
        return _mm512_maskz_broadcast_i32x4(0xFFFF, Ops128::broadcast(pair));
    }
    CRC_INLINE static V loadPairs(const FoldPair *pairs) { return _mm512_load_si512(pairs); }
    // Both products and the next data in one three-way exclusive-or.
    CRC_INLINE static V foldStep(V x, V k, V next) {
        return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00),
                                         _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96);
    }
    CRC_INLINE static V xorOf(V a, V b) { return _mm512_xor_si512(a, b); }
    // The four 128-bit parts summed: the 256-bit halves, then theirs.
    CRC_INLINE static __m128i toPart(V v) {
        const __m256i half = _mm256_xor_si256(_mm512_maskz_extracti64x4_epi64(0xF, v, 0),
                                              _mm512_maskz_extracti64x4_epi64(0xF, v, 1));
        return _mm_xor_si128(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    }
    CRC_INLINE static std::uint32_t reduce(V v) { return Ops128::reduce(toPart(v)); }
    CRC_INLINE static std::uint32_t lowWord(V v) { return Ops128::lowWord(toPart(v)); }
};

// Zen 5 (AMD family 1Ah), whose VPCLMULQDQ issues once every 2 cycles at any
// width with a latency of 5: two or three lanes would keep it busy, so the
// lanes' start and end multiplies, not the loop, decide the short sizes.
// Four lanes up to 4 KiB measured 3-8 % above eight at 2-4 KiB; from 8 KiB
// on, eight. Zen 4 keeps Ops512 (unmeasured with this).
// From 256 KiB to 16 MiB (x86-64 only: 32-bit code has too few registers),
// the multiply-free lane beside eight carry-less lanes, two blocks of it per
// stride (foldWithXorLane). Beyond what the caches hold it lost (29 against
// 42 GB/s at 64 MiB, in chunks of 1-4 MiB too).
struct Ops512Zen5 : Ops512 {
    static constexpr std::size_t shortLanesLimit = 4096;
#if defined(__x86_64__)
    static constexpr std::size_t xorLaneFrom = std::size_t{256} << 10;
    static constexpr std::size_t xorLaneTo = std::size_t{16} << 20;
#endif
};

} // namespace
} // namespace detail
} // namespace checksum

#endif
