// The C API of rawbytes/crc.h over the C++ dispatcher: the library's only
// exports.
#include <rawbytes/crc.h>

#include "crc_combine.h"
#include "crc_fast.h"

#include <optional>

#ifndef RELEASE_VERSION
#error "RELEASE_VERSION must name the release (from VERSION)"
#endif

namespace {

// Passes C calls on to the C++ dispatcher, turning its results into plain integers, status codes
// and strings. The fold and update calls take the raw register as it is, while rawbytes_crc32
// takes and returns finished, inverted values.
const std::uint8_t *bytes(const void *data) { return static_cast<const std::uint8_t *>(data); }

} // namespace

extern "C" {

uint32_t rawbytes_crc_fold(uint32_t reg, const void *data, size_t count) {
    return checksum::crcFoldWordOrderFast(reg, bytes(data), count);
}

int rawbytes_crc_update(uint32_t *reg, const void *data, size_t count) {
    if (data == nullptr && count != 0) {
        return RAWBYTES_CRC_ERROR_NULL_DATA;
    }
    // Tested before reg, so a count of 6 with a null reg reports the count error.
    if (count % 4 != 0) {
        return RAWBYTES_CRC_ERROR_COUNT;
    }
    if (reg == nullptr) {
        return RAWBYTES_CRC_ERROR_NULL_REG;
    }
    // Data may be null here when count is 0, so the fold is skipped and *reg keeps its value.
    if (count != 0) {
        *reg = checksum::crcFoldWordOrderFast(*reg, bytes(data), count);
    }
    return RAWBYTES_CRC_OK;
}

uint32_t rawbytes_crc_combine(uint32_t reg_a, uint32_t reg_b, uint64_t count_b) {
    return checksum::crcCombine(reg_a, reg_b, count_b);
}

uint32_t rawbytes_crc32(uint32_t crc, const void *data, size_t len) {
    if (len == 0) {
        return crc;
    }
    // The outer inversion is undone by the next call's inner one, so a buffer can be fed in
    // pieces, each result passed as the next crc.
    return checksum::crcFoldStandardFast(crc ^ 0xFFFFFFFFU, bytes(data), len) ^ 0xFFFFFFFFU;
}

uint32_t rawbytes_crc32_combine(uint32_t crc1, uint32_t crc2, uint64_t len2) {
    // Finished values join as registers do: the two inversions cancel.
    return checksum::crcCombine(crc1, crc2, len2);
}

const char *rawbytes_crc_kernel(void) {
    return checksum::crcKernelName(checksum::crcActiveKernel());
}

int rawbytes_crc_force_kernel(const char *name) {
    const std::optional<checksum::CrcKernel> kernel = checksum::crcKernelNamed(name);
    // An unknown name gives an empty optional, and && then returns 0 without calling
    // crcForceKernel.
    return kernel && checksum::crcForceKernel(*kernel) ? 1 : 0;
}

const char *rawbytes_crc_version(void) { return RELEASE_VERSION; }

} // extern "C"
