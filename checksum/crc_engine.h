// Word-order CRC-32: the IEEE 802.3 polynomial in its reflected, table-driven
// form, over bytes taken from memory in groups of four, last byte first.
// Pure computation: no host call, no allocation, no state; the caller holds
// the register.
#ifndef CHECKSUM_CRC_ENGINE_H
#define CHECKSUM_CRC_ENGINE_H

#include <cstdint>

namespace checksum {

// The standard CRC-32 table of the reflected polynomial 0xEDB88320.
extern const std::uint32_t crcTable[256];

// Called once for every byte, before the byte changes the register.
using CrcObserver = void (*)(std::uint8_t byte);

// Position in memory of byte k of the stream: 4*(k/4) + 3 - k%4.
constexpr std::uint32_t wordOrderIndex(std::uint32_t k) {
    return (k & ~std::uint32_t{3}) + (3U - (k & 3U));
}

inline std::uint32_t crcFoldByte(std::uint32_t reg, std::uint8_t byte) {
    return crcTable[(reg ^ byte) & 0xFFU] ^ (reg >> 8);
}

// Folds count bytes of data, in word byte order, into reg, one table look-up
// per byte. count must be a multiple of four and no larger than the block;
// the caller guarantees it. The observer, if any, sees each byte first.
std::uint32_t crcFoldWordOrder(std::uint32_t reg, const std::uint8_t *data, std::uint32_t count,
                               CrcObserver observer = nullptr);

constexpr std::uint32_t crcFinish(std::uint32_t reg) { return reg ^ 0xFFFFFFFFU; }

void storeMsbFirst(std::uint32_t value, std::uint8_t destination[4]);

} // namespace checksum

#endif
