// Test-only instances of the carry-less skeleton at 128 bits with few lanes,
// so that each of its paths is reached at small sizes. Callable only where
// the CPU has PCLMULQDQ, SSSE3 and SSE4.1.
#ifndef TESTS_CHECKSUM_FAST_CRC_SKELETON_INSTANCES_H
#define TESTS_CHECKSUM_FAST_CRC_SKELETON_INSTANCES_H

#include <cstddef>
#include <cstdint>

namespace skeleton_instances {

struct Instance {
    const char *name;
    std::size_t lanes;
    std::uint32_t (*fold)(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
};

// Empty where the library is built without carry-less kernels.
extern const Instance instances[];
extern const std::size_t instanceCount;

} // namespace skeleton_instances

#endif
