// The carry-less skeleton's paths at the narrowest width, against the
// per-byte fold, and for the standard CRC-32 against the portable kernel's
// (which crc_standard_tests holds to zlib).
#include "crc_engine.h"
#include "crc_fast.h"
#include "crc_skeleton_instances.h"
#include "random_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

using skeleton_instances::Instance;

std::uint32_t reference(const Instance &instance, std::uint32_t reg, const std::uint8_t *data,
                        std::size_t count) {
    return instance.standard
               ? checksum::crcKernelStandardFold(checksum::CrcKernel::portable)(reg, data, count)
               : checksum::crcFoldWordOrder(reg, data, static_cast<std::uint32_t>(count));
}

class Skeleton : public ::testing::TestWithParam<std::size_t> {
  protected:
    void SetUp() override {
        if (!checksum::crcKernelAvailable(skeleton_instances::widthKernel)) {
            GTEST_SKIP() << "this CPU or build lacks "
                         << checksum::crcKernelName(skeleton_instances::widthKernel)
                         << ": NOT TESTED";
        }
        if (skeleton_instances::instanceCount == 0) {
            GTEST_SKIP() << "built without carry-less kernels: NOT TESTED";
        }
    }
    const Instance &instance() const { return skeleton_instances::instances[GetParam()]; }
};

// With L lanes of 16 bytes, lengths to a few strides past the prefetch
// distance (4 KiB) cover: inputs within one stride, with each number of
// leading zero lanes and each position of the partial block; the first full
// stride after them; the main loop with and without prefetch. The standard
// CRC-32 takes every length, so every byte count of the partial block too.
TEST_P(Skeleton, EveryLengthAndAlignment) {
    const std::size_t stride = 16 * instance().lanes;
    const std::size_t longest = 4096 + 6 * stride;
    const std::size_t step = instance().standard ? 1 : 4;
    const auto buffer = test_support::randomBytes(longest + 16, 11);
    std::mt19937 rng(12);
    for (std::size_t offset : {0U, 4U, 7U, 12U}) {
        const std::uint8_t *data = buffer.data() + offset;
        for (std::size_t count = 0; count <= longest; count += step) {
            if (count > 16 * stride && count < 4096 - stride && count % 64 > 4) {
                continue; // the middle lengths take no path the others miss
            }
            const auto reg = static_cast<std::uint32_t>(rng());
            ASSERT_EQ(instance().fold(reg, data, count), reference(instance(), reg, data, count))
                << instance().name << " offset " << offset << " count " << count;
        }
    }
}

// Zeros and lone bits expose a wrong multiplier of one lane or part.
TEST_P(Skeleton, LoneBits) {
    const std::size_t size = 16 * instance().lanes * 3 + (instance().standard ? 13 : 12);
    std::vector<std::uint8_t> buffer(size);
    for (std::size_t bit = 0; bit < size * 8; bit += 5) {
        buffer[bit / 8] = static_cast<std::uint8_t>(1U << (bit % 8));
        for (std::uint32_t reg : {0U, 0xFFFFFFFFU}) {
            ASSERT_EQ(instance().fold(reg, buffer.data(), size),
                      reference(instance(), reg, buffer.data(), size))
                << instance().name << " bit " << bit;
        }
        buffer[bit / 8] = 0;
    }
}

INSTANTIATE_TEST_SUITE_P(Lanes, Skeleton,
                         ::testing::Range(std::size_t{0}, skeleton_instances::instanceCount == 0
                                                              ? std::size_t{1}
                                                              : skeleton_instances::instanceCount),
                         [](const ::testing::TestParamInfo<std::size_t> &param) {
                             return skeleton_instances::instanceCount == 0
                                        ? std::string("none")
                                        : std::string(
                                              skeleton_instances::instances[param.param].name);
                         });

} // namespace
