// Joining registers: powers of x times the register, modulo P. The product
// is the active kernel's (crc_fast.cpp chooses it with the fold).
#include "crc_combine.h"

#include "crc_kernels.h"
#include "crc_params.h"

#include <array>
#include <atomic>

namespace checksum {
namespace {

// Registers are reflected: bit 31 holds the coefficient of x^0, bit 0 that of
// x^31. A shift right is a multiplication by x.
using crc_params::reflectedPoly;
constexpr std::uint32_t one = 0x80000000U;

constexpr std::uint32_t multiplyBits(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = one; bit != 0; bit >>= 1) {
        if ((a & bit) != 0) {
            product ^= b;
        }
        b = (b & 1U) != 0 ? (b >> 1) ^ reflectedPoly : b >> 1;
    }
    return product;
}

// powers[k] = x^(8 * 2^k) mod P: one entry per bit of a 64-bit byte count.
using PowerTable = std::array<std::uint32_t, 64>;

constexpr PowerTable makePowers() {
    PowerTable powers{};
    powers[0] = one >> 8;
    for (std::size_t k = 1; k < powers.size(); ++k) {
        powers[k] = multiplyBits(powers[k - 1], powers[k - 1]);
    }
    return powers;
}

constexpr PowerTable powers = makePowers();

// x^32 mod P is the polynomial without its top term: 0xEDB88320 reflected.
static_assert(powers[0] == 0x00800000U && powers[2] == reflectedPoly &&
                  multiplyBits(one >> 31, one >> 1) == reflectedPoly,
              "x^8 and x^32 in reflected form");
static_assert(multiplyBits(one, 0x12345678U) == 0x12345678U, "1 is the identity");

} // namespace

std::uint32_t detail::multiplyPortable(std::uint32_t a, std::uint32_t b) {
    return multiplyBits(a, b);
}

std::uint32_t crcFoldZeros(std::uint32_t reg, std::uint64_t count) {
    const detail::MultiplyFunction times = detail::activeMultiply.load(std::memory_order_relaxed);
    for (std::size_t k = 0; count != 0; ++k, count >>= 1) {
        if ((count & 1U) != 0) {
            reg = times(reg, powers[k]);
        }
    }
    return reg;
}

std::uint32_t crcCombine(std::uint32_t regA, std::uint32_t regB, std::uint64_t countB) {
    return crcFoldZeros(regA, countB) ^ regB;
}

} // namespace checksum
