// Joining word-order fold registers without touching the data again, so that
// pieces of one stream can be folded apart (on several threads, say) and put
// together in order afterwards.
//
// The register is linear in the stream: folding B from a register r gives
// the register B gives from zero, exclusive-or r carried past B's bytes, that
// is r times x^(8 * countB) modulo the CRC polynomial. That product takes
// O(log countB) multiplications in GF(2)[x] / P, made with the kernel
// crc_fast.h chooses (and forces: crcForceKernel, CRC_FAST_KERNEL): the
// carry-less product for every carry-less kernel, a bit loop for portable.
#ifndef CHECKSUM_CRC_COMBINE_H
#define CHECKSUM_CRC_COMBINE_H

#include <cstdint>

namespace checksum {

// The register after count zero bytes folded from reg.
std::uint32_t crcFoldZeros(std::uint32_t reg, std::uint64_t count);

// The register after stream A followed by stream B, from A's register (from
// whatever start A had), B's register folded from zero and B's length in
// bytes. For word-order folds B starts at a multiple of four in memory, so
// countB is a multiple of four too.
std::uint32_t crcCombine(std::uint32_t regA, std::uint32_t regB, std::uint64_t countB);

} // namespace checksum

#endif
