// The kernels behind crcFoldWordOrderFast; internal to the crc_fast library.
// Each takes the same arguments and returns the same register as the per-byte
// fold. The carry-less ones may only be called where the CPU has them.
#ifndef CHECKSUM_CRC_KERNELS_H
#define CHECKSUM_CRC_KERNELS_H

#include <cstddef>
#include <cstdint>

#if !defined(CRC_NO_CLMUL) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define CRC_HAVE_CLMUL 1
#else
#define CRC_HAVE_CLMUL 0
#endif

namespace checksum {
namespace detail {

using FoldKernel = std::uint32_t (*)(std::uint32_t reg, const std::uint8_t *data,
                                     std::size_t count);

std::uint32_t foldPortable(std::uint32_t reg, const std::uint8_t *data, std::size_t count);

#if CRC_HAVE_CLMUL
std::uint32_t foldPclmul128(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t foldVpclmul256(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t foldVpclmul512(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
#endif

} // namespace detail
} // namespace checksum

#endif
