// Joining registers: powers of x times the register, modulo P. The product
// is the active kernel's (crc_fast.cpp chooses it with the fold).
#include "crc_combine.h"

#include "crc_fast.h"
#include "crc_params.h"

#include <array>
#include <atomic>

namespace checksum {
namespace {

using crc_params::multiplyReflected;
using crc_params::reflectedPoly;
constexpr std::uint32_t one = 0x80000000U; // the reflected 1

// powers[k] = x^(8 * 2^k) mod P: one entry per bit of a 64-bit byte count.
using PowerTable = std::array<std::uint32_t, 64>;

constexpr PowerTable makePowers() {
    PowerTable powers{};
    powers[0] = one >> 8;
    for (std::size_t k = 1; k < powers.size(); ++k) {
        powers[k] = multiplyReflected(powers[k - 1], powers[k - 1]);
    }
    return powers;
}

constexpr PowerTable powers = makePowers();

// x^32 mod P is the polynomial without its top term: 0xEDB88320 reflected.
static_assert(powers[0] == 0x00800000U && powers[2] == reflectedPoly &&
                  multiplyReflected(one >> 31, one >> 1) == reflectedPoly,
              "x^8 and x^32 in reflected form");
static_assert(multiplyReflected(one, 0x12345678U) == 0x12345678U, "1 is the identity");

} // namespace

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
