// The CRC-32 parameters every part of the fast library computes with: the
// polynomial in both bit orders, the carry-less fold multipliers and the
// Barrett constants, all derived here at compile time and pinned to their
// published values. Use them only in constant expressions (the portable
// kernel's multiply excepted, whose file is built for every CPU): the carry-less
// files are compiled for wider instruction sets than the rest, and nothing
// of theirs may be emitted out of line where other code could pick it up.
#ifndef CHECKSUM_CRC_PARAMS_H
#define CHECKSUM_CRC_PARAMS_H

#include <cstddef>
#include <cstdint>

namespace checksum {
namespace crc_params {

// x^32 + x^26 + ... + 1 without its top term, most significant bit first.
constexpr std::uint32_t poly = 0x04C11DB7U;
// The same, bit-reflected: registers hold x^0 in bit 31 and x^31 in bit 0.
constexpr std::uint32_t reflectedPoly = 0xEDB88320U;

constexpr std::uint32_t reflect32(std::uint32_t value) {
    std::uint32_t result = 0;
    for (int bit = 0; bit < 32; ++bit) {
        result = (result << 1) | ((value >> bit) & 1U);
    }
    return result;
}

static_assert(reflect32(poly) == reflectedPoly, "one polynomial in both bit orders");

// x^n mod P, most significant bit first.
constexpr std::uint32_t xPowModPoly(unsigned n) {
    std::uint32_t value = 1;
    for (unsigned i = 0; i < n; ++i) {
        value = (value & 0x80000000U) != 0 ? (value << 1) ^ poly : value << 1;
    }
    return value;
}

// (x^n mod P) bit-reflected and shifted left once, because a carry-less
// product of two reflected operands comes out one bit short.
constexpr std::uint64_t foldConstant(unsigned n) {
    return std::uint64_t{reflect32(xPowModPoly(n))} << 1;
}

// The two multipliers that carry a 128-bit lane forward by `bytes` bytes
// (a multiple of four): that of its low (earlier) half, then that of its
// high half.
struct FoldPair {
    std::uint64_t low;
    std::uint64_t high;
};

constexpr FoldPair foldPairFor(std::size_t bytes) {
    const auto bits = static_cast<unsigned>(8 * bytes);
    return {foldConstant(bits + 32), foldConstant(bits - 32)};
}

// The product of two reflected registers modulo P: bit 31 holds the
// coefficient of x^0, bit 0 that of x^31, and a shift right multiplies by x.
constexpr std::uint32_t multiplyReflected(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = 0x80000000U; bit != 0; bit >>= 1) {
        if ((a & bit) != 0) {
            product ^= b;
        }
        b = (b & 1U) != 0 ? (b >> 1) ^ reflectedPoly : b >> 1;
    }
    return product;
}

// Published multipliers of the 128-bit and 512-bit folds.
static_assert(foldPairFor(16).low == 0x1751997D0U && foldPairFor(16).high == 0x0CCAA009EU,
              "published 128-bit fold constants");
static_assert(foldPairFor(64).low == 0x154442BD4U && foldPairFor(64).high == 0x1C6E41596U,
              "published 512-bit fold constants");

// Barrett reduction of 96 bits: the quotient x^96 / P (its terms x^64 down
// to x^1, reflected) and the reflected polynomial with its x^32 term.
constexpr std::uint64_t barrettQuotient96() {
    std::uint64_t window = std::uint64_t{1} << 32;
    std::uint64_t quotient = 0;
    for (unsigned top = 96; top >= 33; --top) {
        if ((window >> 32) != 0) {
            quotient |= std::uint64_t{1} << (96 - top);
            window ^= 0x100000000U | poly;
        }
        window <<= 1;
    }
    return quotient;
}

constexpr std::uint64_t barrettQuotient = barrettQuotient96();
constexpr std::uint64_t barrettPoly = (std::uint64_t{reflectedPoly} << 1) | 1U;
static_assert(barrettPoly == 0x1DB710641U, "the published reflected polynomial with x^32");
// Its low 33 bits are the quotient x^64 / P, which reduces 64 bits.
constexpr std::uint64_t barrettQuotient64 = barrettQuotient & 0x1FFFFFFFFU;
static_assert(barrettQuotient64 == 0x1F7011641U, "the published 32-bit Barrett constant");

} // namespace crc_params
} // namespace checksum

#endif
