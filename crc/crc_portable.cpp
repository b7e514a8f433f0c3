// Slicing-by-16: the kernel for every target, and the fold of the carry-less
// kernels below 16 bytes; its multiply, a loop over the bits.
#include "crc_entries.h"
#include "crc_params.h"

#include <array>

namespace checksum {
namespace detail {
namespace {

using crc_params::reflectedPoly;

using SliceTables = std::array<std::array<std::uint32_t, 256>, 16>;

// Table k maps a byte to its effect on the register when k zero bytes follow
// it, so sixteen bytes are folded with sixteen independent look-ups.
constexpr SliceTables makeSliceTables() {
    SliceTables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value >> 1) ^ ((value & 1U) != 0 ? reflectedPoly : 0U);
        }
        tables[0][i] = value;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint32_t previous = tables[k - 1][i];
            tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFFU];
        }
    }
    return tables;
}

constexpr SliceTables sliceTables = makeSliceTables();

static_assert(sliceTables[0][1] == 0x77073096U && sliceTables[0][255] == 0x2D02EF8DU,
              "slice table 0 must be the standard CRC-32 table");

// The four memory bytes m0 m1 m2 m3 enter the register as m3 m2 m1 m0, so the
// stream word is the group read most significant byte first. Built from the
// bytes, it is right whatever the host's byte order; compilers turn it into
// one load and a byte swap.
inline std::uint32_t loadStreamWord(const std::uint8_t *data) {
    return std::uint32_t{data[0]} << 24 | std::uint32_t{data[1]} << 16 |
           std::uint32_t{data[2]} << 8 | std::uint32_t{data[3]};
}

} // namespace

std::uint32_t foldPortable(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    const auto &t = sliceTables;
    for (; count >= 16; count -= 16, data += 16) {
        const std::uint32_t w1 = loadStreamWord(data + 4);
        const std::uint32_t w2 = loadStreamWord(data + 8);
        const std::uint32_t w3 = loadStreamWord(data + 12);
        // The last twelve bytes do not depend on the register: summing them
        // apart keeps the chain from one block to the next down to four
        // look-ups instead of sixteen in a row.
        const std::uint32_t rest = (t[11][w1 & 0xFFU] ^ t[10][(w1 >> 8) & 0xFFU] ^
                                    t[9][(w1 >> 16) & 0xFFU] ^ t[8][w1 >> 24]) ^
                                   (t[7][w2 & 0xFFU] ^ t[6][(w2 >> 8) & 0xFFU] ^
                                    t[5][(w2 >> 16) & 0xFFU] ^ t[4][w2 >> 24]) ^
                                   (t[3][w3 & 0xFFU] ^ t[2][(w3 >> 8) & 0xFFU] ^
                                    t[1][(w3 >> 16) & 0xFFU] ^ t[0][w3 >> 24]);
        const std::uint32_t c = reg ^ loadStreamWord(data);
        reg = rest ^ (t[15][c & 0xFFU] ^ t[14][(c >> 8) & 0xFFU]) ^
              (t[13][(c >> 16) & 0xFFU] ^ t[12][c >> 24]);
    }
    for (; count >= 4; count -= 4, data += 4) {
        const std::uint32_t c = reg ^ loadStreamWord(data);
        reg = t[3][c & 0xFFU] ^ t[2][(c >> 8) & 0xFFU] ^ t[1][(c >> 16) & 0xFFU] ^ t[0][c >> 24];
    }
    return reg;
}

// The standard CRC-32's register: the same tables, each byte as it lies in
// memory, at any count.
std::uint32_t foldPortableStandard(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    const auto &t = sliceTables;
    for (; count >= 16; count -= 16, data += 16) {
        const std::uint32_t rest =
            (t[11][data[4]] ^ t[10][data[5]] ^ t[9][data[6]] ^ t[8][data[7]]) ^
            (t[7][data[8]] ^ t[6][data[9]] ^ t[5][data[10]] ^ t[4][data[11]]) ^
            (t[3][data[12]] ^ t[2][data[13]] ^ t[1][data[14]] ^ t[0][data[15]]);
        reg = rest ^ (t[15][(reg ^ data[0]) & 0xFFU] ^ t[14][((reg >> 8) ^ data[1]) & 0xFFU]) ^
              (t[13][((reg >> 16) ^ data[2]) & 0xFFU] ^ t[12][(reg >> 24) ^ data[3]]);
    }
    for (; count != 0; --count, ++data) {
        reg = (reg >> 8) ^ t[0][(reg ^ *data) & 0xFFU];
    }
    return reg;
}

std::uint32_t multiplyPortable(std::uint32_t a, std::uint32_t b) {
    return crc_params::multiplyReflected(a, b);
}

} // namespace detail
} // namespace checksum
