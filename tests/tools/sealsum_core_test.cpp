// sealsum's fold driven directly, with pieces small enough to put a boundary
// anywhere, a file that changes between pieces, and one the system will not
// map.
#include "file_change.h"
#include "random_bytes.h"
#include "sealsum_core.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::randomBytes;
using test_tools::reference;
using test_tools::Sealsum;

sealsum::FoldPlan planOf(unsigned threads, std::uint64_t pieceSize) {
    sealsum::FoldPlan plan;
    plan.threads = threads;
    plan.pieceSize = pieceSize;
    return plan;
}

// The piecewise fold itself, with one-page pieces so that every boundary
// case fits in a few pages.
class MappedFold : public Sealsum {
  protected:
    int openFile(const std::vector<std::uint8_t> &bytes) {
        const int fd = open(writeFile("mapped", bytes).c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        return fd;
    }
};

TEST_F(MappedFold, EveryPieceBoundaryAndThreadCount) {
    const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::vector<std::uint8_t> bytes = randomBytes(static_cast<std::size_t>(5 * page), 14);
    const int fd = openFile(bytes);
    for (std::uint64_t pieces = 1; pieces <= 4; ++pieces) {
        for (const std::uint64_t size : {pieces * page - 4, pieces * page, pieces * page + 4}) {
            for (const std::uint64_t start : {std::uint64_t{0}, std::uint64_t{12}, page - 4}) {
                if (start + size > bytes.size()) {
                    continue;
                }
                const std::uint32_t expected =
                    reference(0x89ABCDEFU, bytes.data() + start, static_cast<std::size_t>(size));
                for (unsigned threads = 1; threads <= 16; ++threads) {
                    const sealsum::FoldPlan plan = planOf(threads, page);
                    ASSERT_EQ(sealsum::foldMapped(fd, start, size, 0x89ABCDEFU, plan, nullptr),
                              expected)
                        << "size " << size << " start " << start << " threads " << threads;
                }
            }
        }
    }
    close(fd);
}

// More pieces than the fold takes at a time: the rounds join in order too.
TEST_F(MappedFold, ManyRoundsOfPieces) {
    const std::vector<std::uint8_t> bytes = randomBytes((4U << 20) + 4096U + 8U, 19);
    const int fd = openFile(bytes);
    for (const unsigned threads : {1U, 7U}) {
        EXPECT_EQ(
            sealsum::foldMapped(fd, 0, bytes.size(), 0xFFFFFFFFU, planOf(threads, 4096), nullptr),
            reference(0xFFFFFFFFU, bytes.data(), bytes.size()))
            << threads << " threads";
    }
    close(fd);
}

TEST_F(MappedFold, ProgressCountsEveryByte) {
    const std::vector<std::uint8_t> bytes = randomBytes(40000, 15);
    const int fd = openFile(bytes);
    sealsum::Progress progress;
    sealsum::foldMapped(fd, 0, bytes.size(), 0, planOf(3, 4096), &progress);
    EXPECT_EQ(progress.done.load(), bytes.size());
    close(fd);
}

// Pages the file no longer has (it shrank after it was measured) are a read
// error, not a crash, on whichever thread meets them.
TEST_F(MappedFold, MissingPagesAreAReadError) {
    const std::vector<std::uint8_t> bytes = randomBytes(3 * 4096, 16);
    const int fd = openFile(bytes);
    for (const unsigned threads : {1U, 4U}) {
        try {
            sealsum::foldMapped(fd, 0, 8 * 4096, 0, planOf(threads, 4096), nullptr);
            ADD_FAILURE() << "no error for pages past the end";
        } catch (const sealsum::InputError &error) {
            EXPECT_NE(std::string(error.what()).find("read error"), std::string::npos);
        }
    }
    // The process is still fine and folds the file as it is.
    EXPECT_EQ(sealsum::foldMapped(fd, 0, bytes.size(), 0, planOf(4, 4096), nullptr),
              reference(0, bytes.data(), bytes.size()));
    close(fd);
}

// The standard CRC-32's register, bit by bit: an outside answer for the
// kernels' standard fold.
std::uint32_t bitwiseStandard(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        reg ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg >> 1) ^ (0xEDB88320U & (0U - (reg & 1U)));
        }
    }
    return reg;
}

// The register each algorithm, with or without a pad byte, should give.
std::uint32_t expectedFold(const sealsum::FoldPlan &plan, std::uint32_t init,
                           const std::uint8_t *data, std::size_t count) {
    if (plan.algorithm == sealsum::Algorithm::crc32) {
        return bitwiseStandard(init, data, count);
    }
    std::vector<std::uint8_t> padded(data, data + count);
    padded.resize((count + 3) / 4 * 4, plan.pad.value_or(0));
    return reference(init, padded.data(), padded.size());
}

// Every length mod 4 at every piece boundary, on several threads: the
// standard CRC-32 and the padded word order, mapped and as a stream.
TEST_F(MappedFold, EachAlgorithmAndPadOnEveryLength) {
    const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::vector<std::uint8_t> bytes = randomBytes(static_cast<std::size_t>(4 * page), 23);
    const int fd = openFile(bytes);
    struct Method {
        sealsum::Algorithm algorithm;
        std::optional<std::uint8_t> pad;
    };
    const Method methods[] = {{sealsum::Algorithm::crc32, std::nullopt},
                              {sealsum::Algorithm::word, std::uint8_t{0xFF}},
                              {sealsum::Algorithm::word, std::uint8_t{0x00}}};
    for (const Method &method : methods) {
        for (const std::uint64_t pieces : {std::uint64_t{1}, std::uint64_t{3}}) {
            for (std::uint64_t size = pieces * page - 3; size <= pieces * page + 3; ++size) {
                for (const unsigned threads : {1U, 3U}) {
                    sealsum::FoldPlan plan = planOf(threads, page);
                    plan.algorithm = method.algorithm;
                    plan.pad = method.pad;
                    const std::uint32_t expected = expectedFold(plan, 0x89ABCDEFU, bytes.data() + 5,
                                                                static_cast<std::size_t>(size));
                    ASSERT_EQ(sealsum::foldMapped(fd, 5, size, 0x89ABCDEFU, plan, nullptr),
                              expected)
                        << size << " on " << threads;
                }
            }
        }
    }
    // Without a pad byte, the word order has no sum for a partial group.
    try {
        sealsum::foldMapped(fd, 0, page + 1, 0, planOf(2, page), nullptr);
        ADD_FAILURE() << "a partial group was folded";
    } catch (const sealsum::InputError &error) {
        EXPECT_EQ(error.fault(), sealsum::Fault::length);
    }
    close(fd);
}

// A file changed between two pieces of its fold, by each change and on every
// thread count, has no sum; the same for a file read as a stream.
TEST_F(MappedFold, AChangeBetweenPiecesIsNeverASum) {
    const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::vector<std::uint8_t> bytes = randomBytes(static_cast<std::size_t>(32 * page), 20);
    for (const std::string &change : test_tools::fileChanges()) {
        for (unsigned threads = 1; threads <= 17; ++threads) {
            const bool stream = threads == 17;
            const std::string path = writeFile("changing", bytes);
            ASSERT_TRUE(test_tools::ageFile(path));
            const int fd = open(path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            std::once_flag once;
            sealsum::FoldPlan plan = planOf(stream ? 1 : threads, page);
            plan.afterPiece = [&](std::uint64_t) {
                std::call_once(once, [&] { ASSERT_TRUE(test_tools::changeFile(path, change)); });
            };
            sealsum::InputShape shape = sealsum::inspectInput(fd);
            shape.mappable = !stream;
            try {
                const std::uint32_t reg = sealsum::foldInput(fd, shape, 0xFFFFFFFFU, plan, nullptr);
                ADD_FAILURE() << change << " on " << threads << " threads gave a sum " << reg;
            } catch (const sealsum::InputError &error) {
                EXPECT_EQ(error.fault(), sealsum::Fault::changed) << change << " " << threads;
                EXPECT_STREQ(error.what(), "changed while being read");
            }
            close(fd);
        }
    }
}

#ifndef SEALSUM_SANITIZED
// With too little address space left to map a piece, the file is read as a
// stream through the fold's buffer, to the same sum.
TEST_F(MappedFold, FileThatCannotBeMappedIsReadAsAStream) {
    SKIP_WHEN_EMULATED("an address-space limit binds the emulator, not the program");
    const std::vector<std::uint8_t> bytes = randomBytes(16U << 20, 22);
    const std::string path = writeFile("unmappable", bytes);
    const std::uint32_t expected = reference(0x1234U, bytes.data(), bytes.size());
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for the stream's 1 MiB buffer, not for a piece of 8 MiB.
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        const rlim_t limit =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (4U << 20);
        const struct rlimit space = {limit, limit};
        std::uint32_t reg = 0;
        bool streamed = false;
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd >= 0 && setrlimit(RLIMIT_AS, &space) == 0) {
            const sealsum::FoldPlan plan = planOf(1, 8U << 20);
            try {
                sealsum::foldMapped(fd, 0, bytes.size(), 0x1234U, plan, nullptr);
            } catch (const sealsum::MapRefused &) {
                streamed = true;
            } catch (...) {
            }
            try {
                reg = sealsum::foldInput(fd, sealsum::inspectInput(fd), 0x1234U, plan, nullptr);
            } catch (...) {
                streamed = false;
            }
        }
        const std::uint32_t report[2] = {reg, streamed ? 1U : 0U};
        _exit(write(result[1], report, sizeof report) == sizeof report ? 0 : 1);
    }
    close(result[1]);
    std::uint32_t report[2] = {};
    EXPECT_EQ(read(result[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(report[1], 1U) << "the limit did not stop the mapping";
    EXPECT_EQ(report[0], expected);
}
#endif

// Writes count bytes into a pipe's write end in reads of 1 to maxChunk
// bytes, chosen by seed, then closes it: a stream whose reads end anywhere.
void writeInChunks(int fd, const std::uint8_t *data, std::size_t count, std::size_t maxChunk,
                   unsigned seed) {
    std::mt19937 rng(seed);
    for (std::size_t done = 0; done < count;) {
        const std::size_t chunk = std::min<std::size_t>(1 + rng() % maxChunk, count - done);
        const ssize_t put = write(fd, data + done, chunk);
        if (put <= 0) {
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    close(fd);
}

// Reads that end anywhere in a group, for each algorithm and with a pad
// byte: the same register as the whole input folded at once.
TEST(StreamFold, EachAlgorithmAcrossReadsOfEveryLength) {
    const std::vector<std::uint8_t> bytes = randomBytes(100003, 24);
    for (const std::size_t length :
         {std::size_t{100003}, std::size_t{100002}, std::size_t{100001}}) {
        for (const bool crc32 : {true, false}) {
            sealsum::FoldPlan plan;
            plan.algorithm = crc32 ? sealsum::Algorithm::crc32 : sealsum::Algorithm::word;
            plan.pad = crc32 ? std::nullopt : std::optional<std::uint8_t>(0xA5);
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            std::thread writer(writeInChunks, ends[1], bytes.data(), length, std::size_t{7},
                               static_cast<unsigned>(length));
            // Every byte read is counted, those of a read that ends a group too.
            sealsum::Progress progress;
            EXPECT_EQ(sealsum::foldStream(ends[0], 0x1234U, plan, &progress),
                      expectedFold(plan, 0x1234U, bytes.data(), length))
                << length << " " << crc32;
            writer.join();
            close(ends[0]);
            EXPECT_EQ(progress.done.load(), length) << length << " " << crc32;
        }
    }
}

TEST(StreamFold, GroupsSplitAcrossReads) {
    const std::vector<std::uint8_t> bytes = randomBytes(300000, 17);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer(writeInChunks, ends[1], bytes.data(), bytes.size(), std::size_t{9000}, 18U);
    sealsum::Progress progress;
    EXPECT_EQ(sealsum::foldStream(ends[0], 0x1234U, sealsum::FoldPlan{}, &progress),
              reference(0x1234U, bytes.data(), bytes.size()));
    writer.join();
    close(ends[0]);
    EXPECT_EQ(progress.done.load(), bytes.size());
}

} // namespace
