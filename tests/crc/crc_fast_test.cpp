// Every kernel of the fast library, and the dispatcher, against the per-byte
// fold that the traced path keeps.
#include "crc_combine.h"
#include "crc_engine.h"
#include "crc_fast.h"
#include "crc_vectors.h"
#include "guarded_page.h"
#include "kernel_subject.h"
#include "random_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using checksum::crcFinish;
using checksum::CrcKernel;

std::uint32_t reference(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    return checksum::crcFoldWordOrder(reg, data, static_cast<std::uint32_t>(count));
}

using test_support::randomBytes;

class Fold : public kernel_subject::KernelTest {
  protected:
    // The engine defines folds only over whole 4-byte groups; keep every call
    // inside that contract so a mismatch is the kernel's fault.
    std::uint32_t fold(std::uint32_t reg, const std::uint8_t *data, std::size_t count) const {
        EXPECT_EQ(count % 4, 0U) << "test passed an invalid count";
        return subjectFold(reg, data, count);
    }
};

TEST_P(Fold, KnownVectors) {
    for (const auto &v : test_support::crcVectors()) {
        EXPECT_EQ(crcFinish(fold(v.start, v.memory.data(), v.memory.size())), v.finished) << v.name;
    }
    const std::uint8_t abcdefgh[] = {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68};
    EXPECT_EQ(fold(0xFFFFFFFFU, abcdefgh, 4), 0x4D106D25U);
    EXPECT_EQ(fold(0xFFFFFFFFU, abcdefgh, 8), 0x283973BCU);
    EXPECT_EQ(fold(fold(0xFFFFFFFFU, abcdefgh, 4), abcdefgh + 4, 4), 0x283973BCU);
}

// Every length up to 2 KiB, from every start within a cache line, from a
// random register each time: covers the short path, every tail length and
// the first iterations of each main loop.
TEST_P(Fold, EveryLengthAndAlignment) {
    constexpr std::size_t maxLength = 2048;
    const auto buffer = randomBytes(maxLength + 64, 1);
    std::mt19937 rng(2);
    for (std::size_t offset = 0; offset < 64; ++offset) {
        const std::uint8_t *data = buffer.data() + offset;
        for (std::size_t count = 0; count <= maxLength; count += 4) {
            const auto reg = static_cast<std::uint32_t>(rng());
            ASSERT_EQ(fold(reg, data, count), reference(reg, data, count))
                << "offset " << offset << " count " << count << " reg " << std::hex << reg;
        }
    }
}

// A fold may be split at any multiple of four: every split of a block long
// enough for each path on both sides (table words, short path, main loop).
TEST_P(Fold, ContinuationAtEverySplit) {
    constexpr std::size_t total = 1200;
    const auto buffer = randomBytes(total + 3, 5);
    const std::uint8_t *data = buffer.data() + 3;
    for (std::uint32_t start : {0xFFFFFFFFU, 0x00000000U, 0x9E3779B9U}) {
        const std::uint32_t whole = reference(start, data, total);
        ASSERT_EQ(fold(start, data, total), whole);
        for (std::size_t split = 0; split <= total; split += 4) {
            const std::uint32_t first = fold(start, data, split);
            ASSERT_EQ(fold(first, data + split, total - split), whole) << "split " << split;
        }
    }
    // Many pieces of changing sizes feed the same register as one fold.
    const auto big = randomBytes(300000, 6);
    std::mt19937 rng(7);
    std::uint32_t reg = 0xFFFFFFFFU;
    std::size_t at = 0;
    while (at < big.size()) {
        std::size_t piece = 4 * (rng() % 700);
        piece = std::min(piece, big.size() - at);
        reg = fold(reg, big.data() + at, piece);
        at += piece;
    }
    EXPECT_EQ(reg, reference(0xFFFFFFFFU, big.data(), big.size()));
}

// Buffers of several KiB from every start within a 64-byte line, counted
// from a line boundary: over a stride of lengths, so that the loop's head and
// the rest after it meet at every multiple of four, with the start both on
// and off a 4-byte boundary; from 3 KiB, so that the lengths on either side
// of a change of lane count (at 4 KiB) are covered too.
TEST_P(Fold, LongBuffersFromEveryStartInALine) {
    constexpr std::size_t longest = 9000;
    const auto buffer = randomBytes(longest + 128, 11);
    const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uint8_t *line = buffer.data() + (64 - address % 64) % 64;
    std::mt19937 rng(12);
    for (std::size_t start = 0; start < 64; ++start) {
        const std::uint8_t *data = line + start;
        const std::size_t step = start % 4 == 0 ? 4 : 52;
        for (std::size_t count = 3072; count <= 4096 + 1024; count += step) {
            const auto reg = static_cast<std::uint32_t>(rng());
            ASSERT_EQ(fold(reg, data, count), reference(reg, data, count))
                << "start " << start << " count " << count;
        }
        for (std::size_t count : {std::size_t{6144}, std::size_t{8192} + 12, longest - 8}) {
            ASSERT_EQ(fold(0xFFFFFFFFU, data, count), reference(0xFFFFFFFFU, data, count))
                << "start " << start << " count " << count;
        }
    }
}

// From 256 KiB to 16 MiB, where a kernel may fold the end of the stream by
// exclusive-ors alone beside its carry-less lanes (vpclmul512zen5): around 256 KiB,
// every head length before the lanes (the lanes and that lane take 640
// bytes a stride), from starts on and off a line, with random registers;
// and one nonzero byte at a time in zeros, at each place where the two
// parts meet, so that a block the lane carries to the wrong place shows.
TEST_P(Fold, BuffersAroundTheMultiplyFreeLane) {
    constexpr std::size_t from = std::size_t{256} << 10;
    constexpr std::size_t longest = from + 1280;
    const auto buffer = randomBytes(longest + 64, 21);
    std::mt19937 rng(22);
    for (std::size_t offset : {0U, 4U, 16U, 61U}) {
        const std::uint8_t *data = buffer.data() + offset;
        for (std::size_t count = from - 8; count <= from + 640; count += 4) {
            const auto reg = static_cast<std::uint32_t>(rng());
            ASSERT_EQ(fold(reg, data, count), reference(reg, data, count))
                << "offset " << offset << " count " << count;
        }
    }
    for (std::size_t count : {from, std::size_t{1} << 20, (std::size_t{1} << 20) + 324}) {
        std::vector<std::uint8_t> one(count, 0);
        // Where the head, the lanes' part and the lane's part begin and end,
        // the lane's last 137 blocks, and a spread between.
        const std::size_t lanePart = 128 * (count / 640);
        std::vector<std::size_t> places = {0,
                                           count % 640,
                                           count - lanePart - 1,
                                           count - lanePart,
                                           count - 137 * 64 - 1,
                                           count - 137 * 64,
                                           count - 1};
        for (std::size_t place = 0; place < count; place += count / 29 + 4) {
            places.push_back(place);
        }
        for (const std::size_t place : places) {
            one[place] = 0x5A;
            ASSERT_EQ(fold(0U, one.data(), count), reference(0U, one.data(), count))
                << "count " << count << " byte " << place;
            one[place] = 0;
        }
    }
    // Where it stops (16 MiB), on both sides.
    constexpr std::size_t to = std::size_t{16} << 20;
    const auto large = randomBytes(to + 8, 23);
    for (std::size_t count : {to - 4, to, to + 4}) {
        ASSERT_EQ(fold(0x0BADF00DU, large.data() + 4, count),
                  reference(0x0BADF00DU, large.data() + 4, count))
            << "count " << count;
    }
}

TEST_P(Fold, LargeBuffers) {
    for (std::size_t count : {std::size_t{1} << 20, (std::size_t{3} << 20) + 44U}) {
        const auto buffer = randomBytes(count + 5, static_cast<std::uint32_t>(count));
        const std::uint8_t *data = buffer.data() + 5;
        EXPECT_EQ(fold(0xFFFFFFFFU, data, count), reference(0xFFFFFFFFU, data, count))
            << "count " << count;
        EXPECT_EQ(fold(0x0BADF00DU, data, count), reference(0x0BADF00DU, data, count))
            << "count " << count;
    }
}

// Zeros keep the register in the states that tend to expose a wrong
// reduction constant: a lone bit and an all-ones register.
TEST_P(Fold, SparseData) {
    for (std::size_t size : {64U, 252U, 256U, 4096U}) {
        std::vector<std::uint8_t> buffer(size);
        for (std::uint32_t reg : {0U, 1U, 0x80000000U, 0xFFFFFFFFU}) {
            EXPECT_EQ(fold(reg, buffer.data(), size), reference(reg, buffer.data(), size));
            for (std::size_t bit :
                 {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{31}, std::size_t{127},
                  std::size_t{128}, size * 8 / 2 + 3, size * 8 - 1}) {
                buffer[bit / 8] = static_cast<std::uint8_t>(1U << (bit % 8));
                EXPECT_EQ(fold(reg, buffer.data(), size), reference(reg, buffer.data(), size))
                    << "size " << size << " bit " << bit << " reg " << std::hex << reg;
                buffer[bit / 8] = 0;
            }
        }
    }
}

// The kernels read their first, partial block with masked loads, whose
// masked-off bytes lie before the data: a buffer right after an inaccessible
// page, and one right before another, at every length up to a page.
TEST_P(Fold, BuffersBetweenGuardPages) {
    const test_support::GuardedPage guarded;
    ASSERT_TRUE(guarded.ok());
    const std::size_t page = guarded.size();
    std::uint8_t *inside = guarded.inside();
    const auto bytes = randomBytes(page, 13);
    std::copy(bytes.begin(), bytes.end(), inside);
    for (std::size_t count = 0; count <= page; count += 4) {
        ASSERT_EQ(fold(0x5EED5EEDU, inside, count), reference(0x5EED5EEDU, inside, count))
            << "after a guard page, count " << count;
        const std::uint8_t *last = inside + page - count;
        ASSERT_EQ(fold(0x5EED5EEDU, last, count), reference(0x5EED5EEDU, last, count))
            << "before a guard page, count " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Fold, ::testing::ValuesIn(kernel_subject::subjects()),
                         kernel_subject::nameOf);

TEST(Dispatch, NamesAndAvailability) {
    // Names are what CRC_FAST_KERNEL and the ctest entries use: distinct, and
    // the enumerators' own for the kernels every build has.
    EXPECT_STREQ(checksum::crcKernelName(CrcKernel::portable), "portable");
    EXPECT_STREQ(checksum::crcKernelName(CrcKernel::pclmul128), "pclmul128");
    EXPECT_STREQ(checksum::crcKernelName(CrcKernel::vpclmul512), "vpclmul512");
    for (int a = 0; a < checksum::crcKernelCount; ++a) {
        ASSERT_NE(checksum::crcKernelName(static_cast<CrcKernel>(a)), nullptr);
        for (int b = 0; b < a; ++b) {
            EXPECT_STRNE(checksum::crcKernelName(static_cast<CrcKernel>(a)),
                         checksum::crcKernelName(static_cast<CrcKernel>(b)));
        }
    }
    EXPECT_EQ(checksum::crcKernelName(static_cast<CrcKernel>(checksum::crcKernelCount)), nullptr);
    for (const char *unknown : {static_cast<const char *>(nullptr), "", "pclmul", "Portable",
                                "portable ", "no-such-kernel"}) {
        EXPECT_FALSE(checksum::crcKernelNamed(unknown).has_value())
            << (unknown != nullptr ? unknown : "nullptr");
    }
    EXPECT_FALSE(checksum::crcKernelAvailable(static_cast<CrcKernel>(-1)));
    EXPECT_TRUE(checksum::crcKernelAvailable(CrcKernel::portable));
    // Each wider kernel needs what the narrower one of its architecture
    // needs, and no CPU runs both architectures' kernels.
    const std::pair<CrcKernel, CrcKernel> needs[] = {
        {CrcKernel::vpclmul256, CrcKernel::pclmul128},
        {CrcKernel::vpclmul512, CrcKernel::vpclmul256},
        {CrcKernel::pmull_eor3, CrcKernel::pmull},
    };
    for (const auto &[wider, narrower] : needs) {
        if (checksum::crcKernelAvailable(wider)) {
            EXPECT_TRUE(checksum::crcKernelAvailable(narrower))
                << checksum::crcKernelName(wider) << " without "
                << checksum::crcKernelName(narrower);
        }
    }
    EXPECT_FALSE(checksum::crcKernelAvailable(CrcKernel::pclmul128) &&
                 checksum::crcKernelAvailable(CrcKernel::pmull));
    EXPECT_TRUE(checksum::crcKernelAvailable(checksum::crcBestKernel()));
    for (int kernel = 0; kernel < checksum::crcKernelCount; ++kernel) {
        const auto k = static_cast<CrcKernel>(kernel);
        EXPECT_EQ(checksum::crcKernelFold(k) != nullptr, checksum::crcKernelAvailable(k));
        EXPECT_EQ(checksum::crcKernelStandardFold(k) != nullptr, checksum::crcKernelAvailable(k));
        // One lookup for CRC_FAST_KERNEL and the C API: each name to its kernel.
        EXPECT_EQ(checksum::crcKernelNamed(checksum::crcKernelName(k)), k);
        EXPECT_EQ(checksum::crcKernelLoopOnly(k) != nullptr,
                  checksum::crcKernelAvailable(k) && k != CrcKernel::portable);
        // Not every width has a loop without the reversal; where one is
        // handed out, the kernel runs here.
        if (checksum::crcKernelPlainLoop(k) != nullptr) {
            EXPECT_TRUE(checksum::crcKernelAvailable(k) && k != CrcKernel::portable);
        }
    }
    // The 512-bit kernel is the automatic choice wherever it runs on the
    // vendors named in crc_fast.h; this test cannot know the vendor, but the
    // choice is always one this CPU runs and never narrower than 256 bits
    // where those run.
    if (checksum::crcKernelAvailable(CrcKernel::vpclmul256)) {
        EXPECT_GE(static_cast<int>(checksum::crcBestKernel()),
                  static_cast<int>(CrcKernel::vpclmul256));
    }
    // On ARM the choice is the EOR3 variant where the CPU has SHA3, else pmull.
    if (checksum::crcKernelAvailable(CrcKernel::pmull)) {
        EXPECT_EQ(checksum::crcBestKernel(), checksum::crcKernelAvailable(CrcKernel::pmull_eor3)
                                                 ? CrcKernel::pmull_eor3
                                                 : CrcKernel::pmull);
    }
    for (int kernel = 0; kernel < checksum::crcKernelCount; ++kernel) {
        std::printf("kernel %-10s %s\n", checksum::crcKernelName(static_cast<CrcKernel>(kernel)),
                    checksum::crcKernelAvailable(static_cast<CrcKernel>(kernel))
                        ? "available"
                        : "NOT available here");
    }
}

// Forcing switches both folds (and crcCombine's product) together.
TEST(Dispatch, ForcingAKernel) {
    const auto buffer = randomBytes(5000, 8);
    const std::uint32_t expected = reference(0x1234567U, buffer.data(), buffer.size());
    const std::uint32_t expectedStandard = checksum::crcKernelStandardFold(CrcKernel::portable)(
        0x1234567U, buffer.data(), buffer.size());
    for (int index = 0; index < checksum::crcKernelCount; ++index) {
        const auto kernel = static_cast<CrcKernel>(index);
        const CrcKernel before = checksum::crcActiveKernel();
        if (checksum::crcKernelAvailable(kernel)) {
            ASSERT_TRUE(checksum::crcForceKernel(kernel));
            EXPECT_EQ(checksum::crcActiveKernel(), kernel);
        } else {
            EXPECT_FALSE(checksum::crcForceKernel(kernel));
            EXPECT_EQ(checksum::crcActiveKernel(), before);
        }
        EXPECT_EQ(checksum::crcFoldWordOrderFast(0x1234567U, buffer.data(), buffer.size()),
                  expected)
            << checksum::crcKernelName(kernel);
        EXPECT_EQ(checksum::crcFoldStandardFast(0x1234567U, buffer.data(), buffer.size()),
                  expectedStandard)
            << checksum::crcKernelName(kernel);
        EXPECT_EQ(checksum::detail::activeStandardFold.load(),
                  checksum::crcKernelStandardFold(checksum::crcActiveKernel()))
            << checksum::crcKernelName(kernel);
    }
    EXPECT_FALSE(checksum::crcForceKernel(static_cast<CrcKernel>(checksum::crcKernelCount)));
    ASSERT_TRUE(checksum::crcForceKernel(checksum::crcBestKernel()));
}

// What the first call must pick: the kernel CRC_FAST_KERNEL names where this
// CPU has it, else the best.
CrcKernel expectedFirstChoice() {
    const char *wanted = std::getenv("CRC_FAST_KERNEL");
    for (int index = 0; wanted != nullptr && index < checksum::crcKernelCount; ++index) {
        const auto kernel = static_cast<CrcKernel>(index);
        if (std::strcmp(wanted, checksum::crcKernelName(kernel)) == 0 &&
            checksum::crcKernelAvailable(kernel)) {
            return kernel;
        }
    }
    return checksum::crcBestKernel();
}

#ifndef CRC_FAST_VARIANT
// The kernel the dispatcher must choose on this machine, where whoever runs
// the tests knows it (CRC_EXPECT_KERNEL, set by the emulated runs for the CPU
// model they emulate): an answer from outside the probe. Not for a variant
// build, which has its own choice (Variant.OnlyThePortableKernel).
TEST(Dispatch, ChoiceForThisCpu) {
    const char *expected = std::getenv("CRC_EXPECT_KERNEL");
    if (expected == nullptr) {
        GTEST_SKIP() << "CRC_EXPECT_KERNEL is not set: NOT TESTED";
    }
    EXPECT_STREQ(checksum::crcKernelName(checksum::crcActiveKernel()), expected);
    EXPECT_STREQ(checksum::crcKernelName(checksum::crcBestKernel()), expected);
}
#endif

// Run as its own process, with and without CRC_FAST_KERNEL.
TEST(Dispatch, FirstCallFollowsTheEnvironment) {
    const std::uint8_t abcd[] = {0x61, 0x62, 0x63, 0x64};
    EXPECT_EQ(checksum::crcFoldWordOrderFast(0xFFFFFFFFU, abcd, 4), 0x4D106D25U);
    const char *wanted = std::getenv("CRC_FAST_KERNEL");
    EXPECT_EQ(checksum::crcActiveKernel(), expectedFirstChoice())
        << "CRC_FAST_KERNEL=" << (wanted != nullptr ? wanted : "(unset)");
}

// Run as its own process: the standard fold's first call chooses the kernel
// for both folds.
TEST(Dispatch, FirstStandardCallChoosesTheKernel) {
    const char *check = "123456789";
    EXPECT_EQ(checksum::crcFoldStandardFast(0xFFFFFFFFU,
                                            reinterpret_cast<const std::uint8_t *>(check), 9),
              0xCBF43926U ^ 0xFFFFFFFFU);
    EXPECT_EQ(checksum::crcActiveKernel(), expectedFirstChoice());
    EXPECT_EQ(checksum::detail::activeStandardFold.load(),
              checksum::crcKernelStandardFold(expectedFirstChoice()));
    EXPECT_EQ(checksum::detail::activeFold.load(), checksum::crcKernelFold(expectedFirstChoice()));
}

// Run as its own process: crcCombine's first call chooses the kernel as the
// fold's would, and multiplies with it.
TEST(Dispatch, FirstCombineCallChoosesTheKernel) {
    const auto buffer = randomBytes(2000, 10);
    const std::uint32_t regA = reference(0xFFFFFFFFU, buffer.data(), 1000);
    const std::uint32_t regB = reference(0, buffer.data() + 1000, 1000);
    EXPECT_EQ(checksum::crcCombine(regA, regB, 1000),
              reference(0xFFFFFFFFU, buffer.data(), buffer.size()));
    EXPECT_EQ(checksum::crcActiveKernel(), expectedFirstChoice());
}

// Run as its own process: many threads make their first call together.
TEST(Dispatch, SimultaneousFirstCalls) {
    const auto buffer = randomBytes(4096, 9);
    const std::uint32_t expected = reference(0xFFFFFFFFU, buffer.data(), buffer.size());
    constexpr int threadCount = 8;
    std::atomic<int> waiting{threadCount};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            for (int round = 0; round < 100; ++round) {
                if (checksum::crcFoldWordOrderFast(0xFFFFFFFFU, buffer.data(), buffer.size()) !=
                    expected) {
                    wrong.fetch_add(1);
                }
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(checksum::crcActiveKernel(), expectedFirstChoice());
}

#ifdef CRC_FAST_VARIANT
// This executable's library is built with the portable kernel alone.
TEST(Variant, OnlyThePortableKernel) {
    EXPECT_EQ(checksum::crcBestKernel(), CrcKernel::portable);
    for (int kernel = 1; kernel < checksum::crcKernelCount; ++kernel) {
        EXPECT_FALSE(checksum::crcKernelAvailable(static_cast<CrcKernel>(kernel)));
    }
    EXPECT_EQ(checksum::crcActiveKernel(), CrcKernel::portable);
}
#endif

} // namespace
