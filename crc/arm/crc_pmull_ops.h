// The 128-bit width of the carry-less fold on 64-bit ARM: PMULL and PMULL2
// on NEON registers. Include only from files compiled with
// -march=armv8-a+crypto (or more); compiled with the SHA3 extension as well,
// each fold step sums its three terms with one EOR3.
#ifndef CHECKSUM_CRC_PMULL_OPS_H
#define CHECKSUM_CRC_PMULL_OPS_H

#include "crc_clmul_skeleton.h"

#include <arm_neon.h>

namespace checksum {
namespace detail {
namespace {

// Lanes hold what x86's registers hold, in the same order: 64-bit lane 0 is
// the low (earlier) half, as with the little-endian loads there. Nothing has
// been measured on ARM hardware, so the tuning is the skeleton's default: the
// main loop from 16 bytes on, no prefetch beyond what the core does itself.
struct OpsPmull : WidthDefaults<OpsPmull> {
    using V = uint64x2_t;
    static constexpr std::size_t bytes = 16;

    CRC_INLINE static V loadRaw(const std::uint8_t *p) { return vreinterpretq_u64_u8(vld1q_u8(p)); }
    // Reverses each 4-byte group, which turns memory into the CRC-32 stream.
    CRC_INLINE static V order(V inMemory) {
        return vreinterpretq_u64_u8(vrev32q_u8(vreinterpretq_u8_u64(inMemory)));
    }
    CRC_INLINE static V load(const std::uint8_t *p) { return order(loadRaw(p)); }
    // Reads sixteen bytes from p, which the callers' count of at least 16
    // allows, and moves them up by `zeros`; tbl gives zero for 0x80.
    CRC_INLINE static V loadRawPartial(const std::uint8_t *p, std::size_t zeros) {
        return vreinterpretq_u64_u8(vqtbl1q_u8(vld1q_u8(p), vld1q_u8(shiftWindow + 16 - zeros)));
    }
    CRC_INLINE static V loadPartial(const std::uint8_t *p, std::size_t zeros) {
        return order(loadRawPartial(p, zeros));
    }
    CRC_INLINE static V zero() { return vdupq_n_u64(0); }
    CRC_INLINE static V withRegister(V v, std::uint32_t reg, std::size_t word) {
        const uint32x4_t mask = vreinterpretq_u32_s32(vld1q_s32(oneWord + 15 - word));
        return veorq_u64(v, vreinterpretq_u64_u32(vandq_u32(mask, vdupq_n_u32(reg))));
    }
    CRC_INLINE static V broadcast(FoldPair pair) {
        return vcombine_u64(vcreate_u64(pair.low), vcreate_u64(pair.high));
    }
    CRC_INLINE static V loadPairs(const FoldPair *pairs) { return vld1q_u64(&pairs->low); }
    CRC_INLINE static V lowProduct(V a, V b) {
        return vreinterpretq_u64_p128(vmull_p64(vgetq_lane_u64(a, 0), vgetq_lane_u64(b, 0)));
    }
    CRC_INLINE static V highProduct(V a, V b) {
        return vreinterpretq_u64_p128(
            vmull_high_p64(vreinterpretq_p64_u64(a), vreinterpretq_p64_u64(b)));
    }
    CRC_INLINE static V foldStep(V x, V k, V next) {
#if defined(__ARM_FEATURE_SHA3)
        return veor3q_u64(lowProduct(x, k), highProduct(x, k), next);
#else
        return veorq_u64(veorq_u64(lowProduct(x, k), highProduct(x, k)), next);
#endif
    }
    CRC_INLINE static V xorOf(V a, V b) { return veorq_u64(a, b); }
    // 96 bits, congruent to the stream, to the register.
    CRC_INLINE static std::uint32_t reduce(V t) {
        const V q = lowProduct(t, vdupq_n_u64(crc_params::barrettQuotient));
        const V qp = lowProduct(q, vdupq_n_u64(crc_params::barrettPoly));
        return vgetq_lane_u32(vreinterpretq_u32_u64(veorq_u64(t, qp)), 2);
    }
    CRC_INLINE static std::uint32_t lowWord(V v) {
        return vgetq_lane_u32(vreinterpretq_u32_u64(v), 0);
    }
};

} // namespace
} // namespace detail
} // namespace checksum

#endif
