// zlib's crc32, an implementation of its own, as the oracle for long folds:
// it sees the stream the fold stands for, each 4-byte group reversed.
#include "crc_engine.h"
#include "crc_fast.h"
#include "kernel_subject.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/mman.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using checksum::CrcKernel;

std::uint32_t zlibCrc(std::uint32_t crc, const std::uint8_t *stream, std::size_t count) {
    // zlib counts in 32 bits.
    constexpr std::size_t piece = std::size_t{1} << 30;
    while (count > 0) {
        const std::size_t now = count < piece ? count : piece;
        crc = static_cast<std::uint32_t>(crc32(crc, stream, static_cast<uInt>(now)));
        stream += now;
        count -= now;
    }
    return crc;
}

struct Buffers {
    std::vector<std::uint8_t> memory;
    std::vector<std::uint8_t> stream;
};

const Buffers &buffers() {
    static const Buffers made = [] {
        constexpr std::size_t size = (std::size_t{64} << 20) + 64;
        Buffers b{std::vector<std::uint8_t>(size), std::vector<std::uint8_t>(size)};
        std::uint64_t state = 0x9E3779B97F4A7C15U;
        for (std::size_t i = 0; i < size; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            b.memory[i] = static_cast<std::uint8_t>(state >> 24);
        }
        for (std::size_t i = 0; i < size; ++i) {
            b.stream[i] = b.memory[(i & ~std::size_t{3}) + 3 - (i & 3)];
        }
        return b;
    }();
    return made;
}

class ZlibOracle : public kernel_subject::KernelTest {
  protected:
    std::uint32_t fold(std::uint32_t reg, const std::uint8_t *data, std::size_t count) const {
        return subjectFold(reg, data, count);
    }
};

TEST_P(ZlibOracle, SizesFrom4KiBTo64MiB) {
    const Buffers &b = buffers();
    for (std::size_t count :
         {std::size_t{4} << 10, (std::size_t{4} << 10) + 12, std::size_t{64} << 10,
          (std::size_t{64} << 10) + 260, std::size_t{1} << 20, (std::size_t{16} << 20) + 44,
          std::size_t{64} << 20}) {
        for (std::size_t offset : {0U, 1U, 60U}) {
            const std::uint32_t ours =
                checksum::crcFinish(fold(0xFFFFFFFFU, b.memory.data() + offset, count));
            // A word offset keeps the groups; other offsets are their own stream.
            std::vector<std::uint8_t> shifted;
            const std::uint8_t *stream = b.stream.data() + offset;
            if (offset % 4 != 0) {
                shifted.resize(count);
                for (std::size_t i = 0; i < count; ++i) {
                    shifted[i] = b.memory[offset + (i & ~std::size_t{3}) + 3 - (i & 3)];
                }
                stream = shifted.data();
            }
            EXPECT_EQ(ours, zlibCrc(0, stream, count)) << "count " << count << " offset " << offset;
        }
    }
}

// More than 4 GiB of zero pages, which cost no memory, with a few words set
// at the start, across the 4 GiB mark and at the end. Their bytes read the
// same both ways, so the memory is its own word-order stream.
TEST_P(ZlibOracle, BeyondFourGiB) {
    if (sizeof(std::size_t) < 8) {
        GTEST_SKIP() << "a 32-bit address space cannot hold the block: NOT TESTED";
    }
    const std::size_t count = (std::size_t{4} << 30) + 1028;
    void *mapping = mmap(nullptr, count, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    auto *data = static_cast<std::uint8_t *>(mapping);
    const std::uint8_t word[4] = {0xA5, 0x3C, 0x3C, 0xA5};
    for (std::size_t at : {std::size_t{0}, std::size_t{4} << 30, (std::size_t{4} << 30) - 4,
                           count - 4, count - 260}) {
        std::copy(word, word + 4, data + at);
    }
    EXPECT_EQ(checksum::crcFinish(fold(0xFFFFFFFFU, data, count)), zlibCrc(0, data, count));
    munmap(mapping, count);
}

INSTANTIATE_TEST_SUITE_P(Kernels, ZlibOracle, ::testing::ValuesIn(kernel_subject::subjects()),
                         kernel_subject::nameOf);

} // namespace
