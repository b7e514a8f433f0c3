// Joining fold registers against folding the whole stream in one go, for each
// way of multiplying the CPU has.
#include "crc_combine.h"
#include "crc_engine.h"
#include "crc_fast.h"
#include "kernel_subject.h"
#include "random_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using test_support::randomBytes;

std::uint32_t fold(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    return checksum::crcFoldWordOrder(reg, data, static_cast<std::uint32_t>(count));
}

// crcCombine multiplies with the active kernel: each subject is forced in
// turn (the dispatcher's subject forces the automatic choice).
class Combine : public kernel_subject::ForcedKernelTest {};

// Every split point of a few streams, from registers of every kind.
TEST_P(Combine, EverySplitMatchesTheWholeFold) {
    const std::vector<std::uint8_t> data = randomBytes(1024, 1);
    const std::uint32_t starts[] = {0U, 0xFFFFFFFFU, 0x80000000U, 0x00000001U, 0x5A5A1234U};
    for (const std::size_t total : {0U, 4U, 8U, 60U, 256U, 1024U}) {
        for (const std::uint32_t start : starts) {
            const std::uint32_t whole = fold(start, data.data(), total);
            for (std::size_t split = 0; split <= total; split += 4) {
                const std::uint32_t regA = fold(start, data.data(), split);
                const std::uint32_t regB = fold(0, data.data() + split, total - split);
                ASSERT_EQ(checksum::crcCombine(regA, regB, total - split), whole)
                    << "total " << total << " split " << split << " start " << start;
            }
        }
    }
}

// Long pieces from random registers: each bit of the count's binary form
// takes its own power of x.
TEST_P(Combine, LongPiecesFromRandomRegisters) {
    const std::vector<std::uint8_t> data = randomBytes((1U << 20) + 64U, 2);
    std::mt19937 rng(3);
    for (int round = 0; round < 40; ++round) {
        const std::uint32_t start = static_cast<std::uint32_t>(rng());
        const std::size_t total = (rng() % data.size()) & ~std::size_t{3};
        const std::size_t split = (rng() % (total + 1)) & ~std::size_t{3};
        const std::uint32_t regA = fold(start, data.data(), split);
        const std::uint32_t regB = fold(0, data.data() + split, total - split);
        ASSERT_EQ(checksum::crcCombine(regA, regB, total - split), fold(start, data.data(), total))
            << "total " << total << " split " << split;
    }
}

// Pieces joined one after another, the way a file split among threads is.
TEST_P(Combine, ManyPiecesInOrder) {
    const std::vector<std::uint8_t> data = randomBytes(1U << 16, 4);
    const std::size_t pieceSizes[] = {4, 12, 4096, 65532};
    for (const std::size_t piece : pieceSizes) {
        std::uint32_t reg = 0xFFFFFFFFU;
        for (std::size_t done = 0; done < data.size(); done += piece) {
            const std::size_t count = std::min(piece, data.size() - done);
            reg = checksum::crcCombine(reg, fold(0, data.data() + done, count), count);
        }
        EXPECT_EQ(reg, fold(0xFFFFFFFFU, data.data(), data.size())) << "piece " << piece;
    }
}

TEST_P(Combine, ZerosMatchFoldingZeros) {
    const std::vector<std::uint8_t> zeros((1U << 24) + 4U, 0);
    std::mt19937 rng(5);
    for (const std::size_t count : {std::size_t{0}, std::size_t{4}, std::size_t{1}, std::size_t{3},
                                    std::size_t{4096}, zeros.size()}) {
        const std::uint32_t reg = static_cast<std::uint32_t>(rng());
        std::uint32_t expected = reg;
        for (std::size_t i = 0; i < count; ++i) {
            expected = checksum::crcFoldByte(expected, 0);
        }
        EXPECT_EQ(checksum::crcFoldZeros(reg, count), expected) << "count " << count;
    }
}

// Counts beyond 32 bits cannot be folded here in reasonable time; carrying a
// register past a + b bytes must equal carrying it past a, then b.
TEST_P(Combine, SixtyFourBitCountsCompose) {
    std::mt19937_64 rng(6);
    for (int round = 0; round < 200; ++round) {
        const std::uint32_t reg = static_cast<std::uint32_t>(rng());
        const std::uint64_t a = rng() >> 1;
        const std::uint64_t b = rng() >> 1;
        ASSERT_EQ(checksum::crcFoldZeros(reg, a + b),
                  checksum::crcFoldZeros(checksum::crcFoldZeros(reg, a), b))
            << a << " + " << b;
    }
    // Zero stays zero however far it is carried, and nothing is carried by 0.
    EXPECT_EQ(checksum::crcFoldZeros(0, ~std::uint64_t{0}), 0U);
    EXPECT_EQ(checksum::crcFoldZeros(0x12345678U, 0), 0x12345678U);
}

INSTANTIATE_TEST_SUITE_P(Kernels, Combine, ::testing::ValuesIn(kernel_subject::subjects()),
                         kernel_subject::nameOf);

// Every kernel's product equals the portable one on any input.
TEST(CombineKernels, AgreeOnRandomInputs) {
    std::mt19937_64 rng(7);
    for (int index = 1; index < checksum::crcKernelCount; ++index) {
        const auto kernel = static_cast<checksum::CrcKernel>(index);
        if (!checksum::crcKernelAvailable(kernel)) {
            std::printf("kernel %s not available here: NOT TESTED\n",
                        checksum::crcKernelName(kernel));
            continue;
        }
        for (int round = 0; round < 20000; ++round) {
            const std::uint32_t reg = static_cast<std::uint32_t>(rng());
            const std::uint64_t count = rng() >> (rng() % 64);
            ASSERT_TRUE(checksum::crcForceKernel(checksum::CrcKernel::portable));
            const std::uint32_t portable = checksum::crcFoldZeros(reg, count);
            ASSERT_TRUE(checksum::crcForceKernel(kernel));
            ASSERT_EQ(checksum::crcFoldZeros(reg, count), portable)
                << checksum::crcKernelName(kernel) << " " << reg << " " << count;
        }
    }
}

} // namespace
