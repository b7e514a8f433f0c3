// The 512-bit width with the reversal spread over both vector ports: on CPUs
// where VPCLMULQDQ and VPSHUFB share one port, but VPSHLDW and VPROLD run on
// the other, a byte swap by VPSHLDW + VPROLD takes nothing from the
// multiplier. The main loop mixes both, so that neither port waits.
// Include only from a file compiled for its kernel's row (CMakeLists.txt).
#ifndef CHECKSUM_CRC_CLMUL_OPS512X_H
#define CHECKSUM_CRC_CLMUL_OPS512X_H

#include "crc_clmul_ops512.h"

namespace checksum {
namespace detail {
namespace {

struct Ops512x : Ops512 {
    // A multiple of three, for the mix below; 32-bit code has 8 registers.
#if defined(__x86_64__)
    static constexpr std::size_t lanes = 12;
    // Up to 4 KiB, three lanes: fewer end multiplies than twelve, and still
    // the mix below.
    static constexpr std::size_t midLanes = 3;
    static constexpr std::size_t midLanesLimit = 4096;
#else
    static constexpr std::size_t lanes = 3;
#endif
    static constexpr std::size_t alignFrom = 4096;

    // Each 16-bit word rotated by 8, then each 32-bit word by 16: the bytes
    // of every 4-byte group reversed.
    CRC_INLINE static V reverseGroups(V v) {
        return _mm512_maskz_rol_epi32(0xFFFF, _mm512_shldi_epi16(v, v, 8), 16);
    }
    CRC_INLINE V load(const std::uint8_t *p) const { return reverseGroups(loadRaw(p)); }
    CRC_INLINE V loadPartial(const std::uint8_t *p, std::size_t zeros) const {
        return reverseGroups(loadRawPartial(p, zeros));
    }
    // In the lane loops one lane in three reverses with VPSHUFB; the short
    // path, where it did not pay, never calls this.
    CRC_INLINE V loadLane(const std::uint8_t *p, std::size_t lane, std::size_t) const {
        return lane % 3 == 0 ? Ops512::load(p) : load(p);
    }
};

} // namespace
} // namespace detail
} // namespace checksum

#endif
