// Faster untraced word-order folds. Each returns exactly the register the
// per-byte fold returns for the same arguments: count is a multiple of four,
// data needs no particular alignment, and a fold may be continued from the
// register it returns at any multiple of four.
#ifndef CHECKSUM_CRC_FAST_H
#define CHECKSUM_CRC_FAST_H

#include <cstddef>
#include <cstdint>

namespace checksum {

// Picks the fastest path this CPU supports. count is any multiple of four.
std::uint32_t crcFoldWordOrderFast(std::uint32_t reg, const std::uint8_t *data, std::size_t count);

// Portable slicing-by-16 over words loaded most significant byte first. Runs
// on every target.
std::uint32_t crcFoldWordOrderSliced(std::uint32_t reg, const std::uint8_t *data,
                                     std::uint32_t count);

// True when this CPU can run the carry-less multiplication path (PCLMULQDQ,
// SSSE3, SSE4.1). Always false on other architectures and when built with
// CRC_NO_CLMUL. Asks the CPU on every call: the plug-ins run no start-up code,
// so there is nowhere to remember the answer.
bool crcClmulAvailable();

// Carry-less multiplication folding. Call it only when crcClmulAvailable() is
// true; where that path is compiled out it is the sliced path.
std::uint32_t crcFoldWordOrderClmul(std::uint32_t reg, const std::uint8_t *data,
                                    std::uint32_t count);

} // namespace checksum

#endif
