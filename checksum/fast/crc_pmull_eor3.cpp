// pmull_eor3: the pmull kernel with each fold step's three terms summed by
// one EOR3. Compiled with -march=armv8.2-a+crypto+sha3 (CMakeLists.txt); run
// only where the CPU has PMULL and SHA3.
#include "crc_kernels.h"

#if CRC_HAVE_PMULL

#include "crc_pmull_ops.h"

#if !defined(__ARM_FEATURE_SHA3)
#error "pmull_eor3 is compiled with the SHA3 extension"
#endif

namespace checksum {
namespace detail {

std::uint32_t foldPmullEor3(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    return foldPmullWidth(reg, data, count);
}

std::uint32_t loopPmullEor3(std::uint32_t, const std::uint8_t *data, std::size_t count) {
    return loopPmullWidth(data, count);
}

} // namespace detail
} // namespace checksum

#endif
