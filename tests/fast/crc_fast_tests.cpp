// Every untraced path against the per-byte fold, which the traced path keeps.
#include "crc_engine.h"
#include "crc_fast.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using checksum::crcFinish;
using FoldFn = std::uint32_t (*)(std::uint32_t, const std::uint8_t *, std::uint32_t);

struct Path {
    const char *name;
    FoldFn fold;
    bool needsClmul;
};

const Path paths[] = {
    {"dispatcher",
     [](std::uint32_t reg, const std::uint8_t *data, std::uint32_t count) {
         return checksum::crcFoldWordOrderFast(reg, data, count);
     },
     false},
    {"sliced", checksum::crcFoldWordOrderSliced, false},
    {"clmul", checksum::crcFoldWordOrderClmul, true},
};

std::uint32_t reference(std::uint32_t reg, const std::uint8_t *data, std::uint32_t count) {
    return checksum::crcFoldWordOrder(reg, data, count);
}

std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto &b : bytes) {
        b = static_cast<std::uint8_t>(rng());
    }
    return bytes;
}

class FastPath : public ::testing::TestWithParam<Path> {
  protected:
    void SetUp() override {
        if (GetParam().needsClmul && !checksum::crcClmulAvailable()) {
            GTEST_SKIP() << "this CPU has no carry-less multiplication";
        }
    }

    // The engine defines folds only over whole 4-byte groups; keep every call
    // inside that contract so a mismatch is the path's fault.
    std::uint32_t fold(std::uint32_t reg, const std::uint8_t *data, std::uint32_t count) const {
        EXPECT_EQ(count % 4, 0U) << "test passed an invalid count";
        return GetParam().fold(reg, data, count);
    }
};

struct Vector {
    std::vector<std::uint8_t> memory;
    std::uint32_t init;
    std::uint32_t finished;
};

TEST_P(FastPath, KnownVectors) {
    const std::vector<Vector> vectors = {
        {{0x61, 0x62, 0x63, 0x64}, 0xFFFFFFFFU, 0xB2EF92DAU},
        {{0x64, 0x63, 0x62, 0x61}, 0xFFFFFFFFU, 0xED82CD11U},
        {{0x34, 0x33, 0x32, 0x31, 0x38, 0x37, 0x36, 0x35}, 0xFFFFFFFFU, 0x9AE0DAAFU},
        {{0x61, 0x62, 0x63, 0x64}, 0x00000000U, 0x6C54B239U},
        {{0x61, 0x62, 0x63, 0x64}, 0x12345678U, 0xE27DEAF7U},
        {{0, 0, 0, 0}, 0xFFFFFFFFU, 0x2144DF1CU},
        {{}, 0xFFFFFFFFU, 0x00000000U},
        {{}, 0x12345678U, 0xEDCBA987U},
    };
    for (const auto &v : vectors) {
        const auto count = static_cast<std::uint32_t>(v.memory.size());
        EXPECT_EQ(crcFinish(fold(v.init, v.memory.data(), count)), v.finished)
            << "bytes " << count << " init " << std::hex << v.init;
    }
    const std::uint8_t abcd[] = {0x61, 0x62, 0x63, 0x64};
    EXPECT_EQ(fold(0xFFFFFFFFU, abcd, 4), 0x4D106D25U);
    const std::uint8_t abcdefgh[] = {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68};
    EXPECT_EQ(fold(0xFFFFFFFFU, abcdefgh, 8), 0x283973BCU);
    EXPECT_EQ(fold(fold(0xFFFFFFFFU, abcdefgh, 4), abcdefgh + 4, 4), 0x283973BCU);
}

TEST_P(FastPath, EveryLengthAndAlignment) {
    constexpr std::uint32_t maxLength = 420;
    const auto buffer = randomBytes(maxLength + 16, 1);
    std::mt19937 rng(2);
    for (std::uint32_t offset = 0; offset < 16; ++offset) {
        const std::uint8_t *data = buffer.data() + offset;
        for (std::uint32_t count = 0; count <= maxLength; count += 4) {
            const std::uint32_t reg = static_cast<std::uint32_t>(rng());
            ASSERT_EQ(fold(reg, data, count), reference(reg, data, count))
                << "offset " << offset << " count " << count << " reg " << std::hex << reg;
        }
    }
}

// Lengths around the points where the dispatcher and the wide loops change
// over, from several start alignments.
TEST_P(FastPath, LengthsAroundPathBoundaries) {
    const auto buffer = randomBytes(8192 + 16, 3);
    std::mt19937 rng(4);
    for (std::uint32_t centre : {64U, 128U, 256U, 512U, 1024U, 2048U, 4096U, 8192U}) {
        for (std::uint32_t count = centre - 32; count <= centre; count += 4) {
            for (std::uint32_t offset : {0U, 1U, 7U, 12U}) {
                const std::uint8_t *data = buffer.data() + offset;
                const std::uint32_t reg = static_cast<std::uint32_t>(rng());
                ASSERT_EQ(fold(reg, data, count), reference(reg, data, count))
                    << "offset " << offset << " count " << count;
            }
        }
    }
}

// A fold may be split at any multiple of four, including a split where one
// part is short enough for the table path and the other long enough for the
// carry-less one.
TEST_P(FastPath, ContinuationAcrossSplits) {
    constexpr std::uint32_t total = 6000;
    const auto buffer = randomBytes(total + 3, 5);
    const std::uint8_t *data = buffer.data() + 3;
    const std::uint32_t whole = reference(0xFFFFFFFFU, data, total);
    for (std::uint32_t split : {0U, 4U, 12U, 16U, 60U, 64U, 68U, 1020U, 1024U, 1028U, 3000U,
                                total - 1024U, total - 64U, total - 4U, total}) {
        const std::uint32_t first = fold(0xFFFFFFFFU, data, split);
        EXPECT_EQ(fold(first, data + split, total - split), whole) << "split " << split;
    }
    // Many small pieces feed the same register as one large fold.
    std::uint32_t reg = 0xFFFFFFFFU;
    std::uint32_t at = 0;
    for (std::uint32_t piece = 4; at + piece <= total; piece = piece * 3 % 2000 + 4) {
        reg = fold(reg, data + at, piece);
        at += piece;
    }
    reg = fold(reg, data + at, total - at);
    EXPECT_EQ(reg, whole);
}

TEST_P(FastPath, LargeBuffers) {
    for (std::uint32_t count : {1U << 20, (3U << 20) + 44U}) {
        const auto buffer = randomBytes(count + 5, count);
        const std::uint8_t *data = buffer.data() + 5;
        EXPECT_EQ(fold(0xFFFFFFFFU, data, count), reference(0xFFFFFFFFU, data, count))
            << "count " << count;
        EXPECT_EQ(fold(0x0BADF00DU, data, count), reference(0x0BADF00DU, data, count))
            << "count " << count;
    }
}

// Zeros keep the register in the states that tend to expose a wrong
// reduction constant: a lone high bit and an all-ones register.
TEST_P(FastPath, SparseData) {
    std::vector<std::uint8_t> buffer(4096);
    for (std::uint32_t reg : {0U, 1U, 0x80000000U, 0xFFFFFFFFU}) {
        EXPECT_EQ(fold(reg, buffer.data(), 4096), reference(reg, buffer.data(), 4096));
        for (std::size_t bit : {0U, 7U, 8U, 31U, 127U, 128U, 4095U * 8U + 7U}) {
            buffer[bit / 8] = static_cast<std::uint8_t>(1U << (bit % 8));
            EXPECT_EQ(fold(reg, buffer.data(), 4096), reference(reg, buffer.data(), 4096))
                << "bit " << bit << " reg " << std::hex << reg;
            buffer[bit / 8] = 0;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FastPath, ::testing::ValuesIn(paths),
                         [](const ::testing::TestParamInfo<Path> &param) {
                             return std::string(param.param.name);
                         });

#ifdef CRC_NO_CLMUL
// This executable's copy of the fold is built without the carry-less path, so
// the dispatcher above could only have run the portable one.
TEST(NoClmulBuild, CarrylessPathIsCompiledOut) { EXPECT_FALSE(checksum::crcClmulAvailable()); }
#endif

} // namespace
