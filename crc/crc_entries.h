// What the kernels' entry points are, and which of them this build has: read
// by the kernel table, by the CPU probe and by each kernel's own file, so
// that none of them needs another's header.
#ifndef CHECKSUM_CRC_ENTRIES_H
#define CHECKSUM_CRC_ENTRIES_H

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

// A fold: the register after count bytes of data, from reg.
using CrcFoldFunction = std::uint32_t (*)(std::uint32_t reg, const std::uint8_t *data,
                                          std::size_t count);

namespace detail {

// The product of two reflected registers modulo P: crcCombine's one step.
using MultiplyFunction = std::uint32_t (*)(std::uint32_t a, std::uint32_t b);

// The portable kernel: the word-order fold (count a multiple of four), the
// standard CRC-32's fold (bytes in memory order, any count) and the product.
std::uint32_t foldPortable(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t foldPortableStandard(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t multiplyPortable(std::uint32_t a, std::uint32_t b);

// A carry-less kernel's entries, all with a fold's arguments: its word-order
// fold, its standard CRC-32 fold, and its main loop alone with and without
// the byte reversal (see crcKernelLoopOnly). CRC_DEFINE_KERNEL in the
// skeleton defines them.
#define CRC_DECLARE_KERNEL(Name)                                                                   \
    std::uint32_t fold##Name(std::uint32_t reg, const std::uint8_t *data, std::size_t count);      \
    std::uint32_t foldStandard##Name(std::uint32_t reg, const std::uint8_t *data,                  \
                                     std::size_t count);                                           \
    std::uint32_t loop##Name(std::uint32_t reg, const std::uint8_t *data, std::size_t count);      \
    std::uint32_t plainLoop##Name(std::uint32_t reg, const std::uint8_t *data, std::size_t count);

#if CRC_HAVE_CLMUL
CRC_DECLARE_KERNEL(Pclmul128)
CRC_DECLARE_KERNEL(Vpclmul256)
CRC_DECLARE_KERNEL(Vpclmul512)
CRC_DECLARE_KERNEL(Vpclmul512zen5)
CRC_DECLARE_KERNEL(Vpclmul512x)
std::uint32_t multiplyCarryless(std::uint32_t a, std::uint32_t b);
#endif
#if CRC_HAVE_PMULL
CRC_DECLARE_KERNEL(Pmull)
CRC_DECLARE_KERNEL(PmullEor3)
std::uint32_t multiplyPmull(std::uint32_t a, std::uint32_t b);
#endif

} // namespace detail
} // namespace checksum

#endif
