// Test-only instances of the carry-less skeleton at 128 bits with few lanes,
// so that each of its paths is reached at small sizes. Callable only where
// the CPU runs widthKernel (pclmul128 on x86, pmull on ARM).
#ifndef TESTS_CHECKSUM_FAST_CRC_SKELETON_INSTANCES_H
#define TESTS_CHECKSUM_FAST_CRC_SKELETON_INSTANCES_H

#include "crc_fast.h"

#include <cstddef>
#include <cstdint>

namespace skeleton_instances {

struct Instance {
    const char *name;
    std::size_t lanes;
    bool standard; // the standard CRC-32 (any count), else the word order
    std::uint32_t (*fold)(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
};

// Empty where the library is built without carry-less kernels.
extern const Instance instances[];
extern const std::size_t instanceCount;

// The library's kernel of the same width and instruction set: where it is
// available, the instances run.
extern const checksum::CrcKernel widthKernel;

} // namespace skeleton_instances

#endif
