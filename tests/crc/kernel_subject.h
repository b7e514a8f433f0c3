// The subjects of the fast library's tests: every kernel by its number, and
// the dispatcher. A kernel this CPU or build lacks is skipped, visibly.
#ifndef TESTS_CHECKSUM_FAST_KERNEL_SUBJECT_H
#define TESTS_CHECKSUM_FAST_KERNEL_SUBJECT_H

#include "crc_fast.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kernel_subject {

// A kernel by its number, or the dispatcher (-1).
struct Subject {
    int kernel;
};

inline std::string subjectName(const Subject &s) {
    return s.kernel < 0 ? "dispatcher"
                        : checksum::crcKernelName(static_cast<checksum::CrcKernel>(s.kernel));
}

inline std::vector<Subject> subjects() {
    std::vector<Subject> all{{-1}};
    for (int kernel = 0; kernel < checksum::crcKernelCount; ++kernel) {
        all.push_back({kernel});
    }
    return all;
}

inline std::string nameOf(const ::testing::TestParamInfo<Subject> &param) {
    return subjectName(param.param);
}

class KernelTest : public ::testing::TestWithParam<Subject> {
  protected:
    void SetUp() override {
        const int kernel = GetParam().kernel;
        if (kernel >= 0 &&
            !checksum::crcKernelAvailable(static_cast<checksum::CrcKernel>(kernel))) {
            GTEST_SKIP() << "kernel " << subjectName(GetParam())
                         << " is not available on this CPU or in this build: NOT TESTED";
        }
    }

    // The subject's fold: the dispatcher, or the kernel called directly.
    std::uint32_t subjectFold(std::uint32_t reg, const std::uint8_t *data,
                              std::size_t count) const {
        const int kernel = GetParam().kernel;
        return kernel < 0 ? checksum::crcFoldWordOrderFast(reg, data, count)
                          : checksum::crcKernelFold(static_cast<checksum::CrcKernel>(kernel))(
                                reg, data, count);
    }

    // The subject's standard CRC-32 fold.
    std::uint32_t subjectStandardFold(std::uint32_t reg, const std::uint8_t *data,
                                      std::size_t count) const {
        const int kernel = GetParam().kernel;
        return kernel < 0 ? checksum::crcFoldStandardFast(reg, data, count)
                          : checksum::crcKernelStandardFold(
                                static_cast<checksum::CrcKernel>(kernel))(reg, data, count);
    }
};

// For what runs on the active kernel (crcCombine, the C API): the subject is
// forced for the test, the dispatcher's as the automatic choice.
class ForcedKernelTest : public KernelTest {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        const int kernel = GetParam().kernel;
        ASSERT_TRUE(checksum::crcForceKernel(
            kernel < 0 ? checksum::crcBestKernel() : static_cast<checksum::CrcKernel>(kernel)));
    }
};

} // namespace kernel_subject

#endif
