// The kernels behind crcFoldWordOrderFast and crcCombine; internal to the
// crc_fast library. Each fold takes the same arguments and returns the same
// register as the per-byte fold. The carry-less ones may only be called
// where the CPU has them.
#ifndef CHECKSUM_CRC_KERNELS_H
#define CHECKSUM_CRC_KERNELS_H

#include "crc_fast.h"

#include <cstddef>
#include <cstdint>

// The carry-less kernels of the target's architecture, unless the build
// leaves them out (CRC_NO_CLMUL: asked for, or the compiler lacks their
// flags). CRC_HAVE_CLMUL: the x86 ones; CRC_HAVE_PMULL: the 64-bit ARM ones,
// whose loads assume little-endian lanes.
#if !defined(CRC_NO_CLMUL) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define CRC_HAVE_CLMUL 1
#else
#define CRC_HAVE_CLMUL 0
#endif
#if !defined(CRC_NO_CLMUL) && defined(__aarch64__) && defined(__GNUC__) &&                         \
    defined(__ORDER_LITTLE_ENDIAN__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define CRC_HAVE_PMULL 1
#else
#define CRC_HAVE_PMULL 0
#endif

namespace checksum {
namespace detail {

// The product of two reflected registers modulo P: crcCombine's one step.
using MultiplyFunction = std::uint32_t (*)(std::uint32_t a, std::uint32_t b);

// What crcCombine multiplies with: set together with activeFold, by the same
// stub and the same force.
extern std::atomic<MultiplyFunction> activeMultiply;

std::uint32_t foldPortable(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t multiplyPortable(std::uint32_t a, std::uint32_t b);

#if CRC_HAVE_CLMUL
std::uint32_t foldPclmul128(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t foldVpclmul256(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t foldVpclmul512(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
// Their main loops alone (see crcKernelLoopOnly).
std::uint32_t loopPclmul128(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t loopVpclmul256(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t loopVpclmul512(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t multiplyCarryless(std::uint32_t a, std::uint32_t b);
#endif

#if CRC_HAVE_PMULL
std::uint32_t foldPmull(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t foldPmullEor3(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t loopPmull(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t loopPmullEor3(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t multiplyPmull(std::uint32_t a, std::uint32_t b);
#endif

} // namespace detail
} // namespace checksum

#endif
