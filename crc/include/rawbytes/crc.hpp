// rawbytes-crc for C++: inline calls of the C API in rawbytes/crc.h, whose
// comments say what each does. Only the C functions are exported.
#ifndef RAWBYTES_CRC_HPP
#define RAWBYTES_CRC_HPP

#include <rawbytes/crc.h>

#include <cstddef>
#include <cstdint>

namespace rawbytes {

// The register with which every fold starts, and the step that turns a
// register into the checksum.
constexpr std::uint32_t crcStart = 0xFFFFFFFFU;
constexpr std::uint32_t crcFinish(std::uint32_t reg) noexcept { return reg ^ 0xFFFFFFFFU; }

// Unchecked: count is a multiple of four.
inline std::uint32_t crcFold(std::uint32_t reg, const void *data, std::size_t count) noexcept {
    return rawbytes_crc_fold(reg, data, count);
}

// Checked: RAWBYTES_CRC_OK, or an error code with reg unchanged.
inline int crcUpdate(std::uint32_t &reg, const void *data, std::size_t count) noexcept {
    return rawbytes_crc_update(&reg, data, count);
}

inline std::uint32_t crcCombine(std::uint32_t regA, std::uint32_t regB,
                                std::uint64_t countB) noexcept {
    return rawbytes_crc_combine(regA, regB, countB);
}

// The standard CRC-32, as zlib's crc32() and crc32_combine().
inline std::uint32_t crc32(std::uint32_t crc, const void *data, std::size_t len) noexcept {
    return rawbytes_crc32(crc, data, len);
}

inline std::uint32_t crc32Combine(std::uint32_t crc1, std::uint32_t crc2,
                                  std::uint64_t len2) noexcept {
    return rawbytes_crc32_combine(crc1, crc2, len2);
}

inline const char *crcKernel() noexcept { return rawbytes_crc_kernel(); }

inline bool crcForceKernel(const char *name) noexcept {
    return rawbytes_crc_force_kernel(name) != 0;
}

inline const char *crcVersion() noexcept { return rawbytes_crc_version(); }

} // namespace rawbytes

#endif
