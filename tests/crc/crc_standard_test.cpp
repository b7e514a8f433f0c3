// The standard CRC-32 of every kernel, and of rawbytes_crc32 over it, against
// zlib's crc32 and crc32_combine where zlib is there for the target; elsewhere
// (the emulated targets) against a byte-at-a-time CRC of this file's own,
// which the check value pins.
#include <rawbytes/crc.h>

#include "crc_fast.h"
#include "guarded_page.h"
#include "kernel_subject.h"
#include "random_bytes.h"

#include <gtest/gtest.h>

#if RAWBYTES_TEST_ZLIB
#include <zlib.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The reflected polynomial's byte table, one bit at a time.
constexpr std::array<std::uint32_t, 256> makeByteTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value >> 1) ^ ((value & 1U) != 0 ? 0xEDB88320U : 0U);
        }
        table[i] = value;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> byteTable = makeByteTable();

std::uint32_t ownCrc32(std::uint32_t crc, const std::uint8_t *data, std::size_t len) {
    std::uint32_t reg = ~crc;
    for (std::size_t i = 0; i < len; ++i) {
        reg = (reg >> 8) ^ byteTable[(reg ^ data[i]) & 0xFFU];
    }
    return ~reg;
}

std::uint32_t reference(std::uint32_t crc, const std::uint8_t *data, std::size_t len) {
#if RAWBYTES_TEST_ZLIB
    // zlib counts in 32 bits.
    constexpr std::size_t piece = std::size_t{1} << 30;
    while (len > 0) {
        const std::size_t now = std::min(len, piece);
        crc = static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(now)));
        data += now;
        len -= now;
    }
    return crc;
#else
    return ownCrc32(crc, data, len);
#endif
}

const std::uint8_t *bytesOf(const char *text) {
    return reinterpret_cast<const std::uint8_t *>(text);
}

// Each subject on its own: its standard fold called directly, and the C API
// (rawbytes_crc32, rawbytes_crc32_combine) with that kernel forced; the
// dispatcher's subject forces the automatic choice.
class Standard : public kernel_subject::ForcedKernelTest {
  protected:
    // zlib's contract, from the subject's fold.
    std::uint32_t crc(std::uint32_t start, const std::uint8_t *data, std::size_t len) const {
        return ~subjectStandardFold(~start, data, len);
    }
};

struct KnownCrc {
    const char *text;
    std::uint32_t crc;
};

// Published values; "123456789" gives the check value.
constexpr KnownCrc knownCrcs[] = {
    {"", 0x00000000U},
    {"a", 0xE8B7BE43U},
    {"abc", 0x352441C2U},
    {"123456789", 0xCBF43926U},
    {"The quick brown fox jumps over the lazy dog", 0x414FA339U},
};

TEST_P(Standard, CheckValueAndKnownCrcsAtEveryOffset) {
    for (const KnownCrc &known : knownCrcs) {
        const std::size_t len = std::strlen(known.text);
        ASSERT_EQ(ownCrc32(0, bytesOf(known.text), len), known.crc) << "own reference";
        ASSERT_EQ(reference(0, bytesOf(known.text), len), known.crc) << "reference";
        for (std::size_t offset = 0; offset < 64; ++offset) {
            alignas(64) std::uint8_t line[128] = {};
            std::memcpy(line + offset, known.text, len);
            EXPECT_EQ(crc(0, line + offset, len), known.crc)
                << "\"" << known.text << "\" at offset " << offset;
            EXPECT_EQ(rawbytes_crc32(0, line + offset, len), known.crc)
                << "\"" << known.text << "\" at offset " << offset << " through the C API";
        }
    }
}

// Every length to 4 KiB from every start in a 64-byte line, each offset from
// its own register (0 at the first): every partial first block, short path
// and lane count, the register at every byte of a block.
TEST_P(Standard, EveryLengthToFourKiBAtEveryOffset) {
    constexpr std::size_t longest = 4096;
    const auto buffer = test_support::randomBytes(longest + 64, 31);
    std::mt19937 rng(32);
    for (std::size_t offset = 0; offset < 64; ++offset) {
        const std::uint8_t *data = buffer.data() + offset;
        const std::uint32_t start = offset == 0 ? 0U : static_cast<std::uint32_t>(rng());
        std::uint32_t expected = start; // the reference's CRC of data[0, len)
        for (std::size_t len = 0; len <= longest; ++len) {
            ASSERT_EQ(crc(start, data, len), expected)
                << "offset " << offset << " length " << len << " from " << std::hex << start;
            expected = reference(expected, data + len, 1);
        }
    }
}

const std::vector<std::uint8_t> &sixteenMiB() {
    static const std::vector<std::uint8_t> bytes =
        test_support::randomBytes((std::size_t{16} << 20) + 64, 33);
    return bytes;
}

// Random lengths from 4 KiB to 16 MiB, spread evenly in their logarithm, at
// random offsets, and 16 MiB itself: the main loop, the prefetching loop, the
// aligned head and every tail.
TEST_P(Standard, RandomLengthsToSixteenMiB) {
    const std::vector<std::uint8_t> &buffer = sixteenMiB();
    std::mt19937 rng(34);
    std::uniform_real_distribution<double> exponent(12.0, 24.0);
    for (int round = 0; round < 13; ++round) {
        const std::size_t len =
            round == 0 ? std::size_t{16} << 20 : static_cast<std::size_t>(std::exp2(exponent(rng)));
        const std::size_t offset = rng() % 64;
        const auto start = static_cast<std::uint32_t>(rng());
        const std::uint8_t *data = buffer.data() + offset;
        ASSERT_EQ(crc(start, data, len), reference(start, data, len))
            << "length " << len << " offset " << offset;
    }
}

// Around 256 KiB and 16 MiB, where a kernel may fold the end of the stream
// by exclusive-ors alone beside its carry-less lanes (vpclmul512zen5): every
// head length before the lanes (they and that lane take 640 bytes a stride)
// and every count modulo 4, from starts on and off a line.
TEST_P(Standard, LengthsAroundTheMultiplyFreeLane) {
    const std::vector<std::uint8_t> &buffer = sixteenMiB();
    std::mt19937 rng(35);
    constexpr std::size_t from = std::size_t{256} << 10;
    for (std::size_t offset : {0U, 3U, 16U}) {
        const std::uint8_t *data = buffer.data() + offset;
        for (std::size_t len = from - 8; len <= from + 648; len += 3) {
            const auto start = static_cast<std::uint32_t>(rng());
            ASSERT_EQ(crc(start, data, len), reference(start, data, len))
                << "length " << len << " offset " << offset;
        }
    }
    constexpr std::size_t to = std::size_t{16} << 20;
    for (std::size_t len : {to - 67, to - 64, to - 1}) {
        ASSERT_EQ(crc(7, buffer.data() + (to - len), len),
                  reference(7, buffer.data() + (to - len), len))
            << "length " << len;
    }
}

// A CRC continued from the last value at every split of lengths around each
// path's limits, then at random splits in three of a long buffer; through
// the subject and through the C API.
TEST_P(Standard, SplitCallsContinue) {
    const auto buffer = test_support::randomBytes((std::size_t{1} << 20) + 77, 35);
    const std::uint8_t *data = buffer.data() + 3;
    for (const std::size_t total : {0U, 1U, 3U, 4U, 15U, 16U, 17U, 63U, 64U, 65U, 127U, 200U, 511U,
                                    513U, 1000U, 1031U, 4099U}) {
        const std::uint32_t whole = reference(0, data, total);
        for (std::size_t split = 0; split <= total; ++split) {
            ASSERT_EQ(crc(crc(0, data, split), data + split, total - split), whole)
                << "total " << total << " split " << split;
            ASSERT_EQ(rawbytes_crc32(rawbytes_crc32(0, data, split), data + split, total - split),
                      whole)
                << "total " << total << " split " << split << " through the C API";
        }
    }
    const std::size_t total = buffer.size() - 3;
    const std::uint32_t whole = reference(0, data, total);
    std::mt19937 rng(36);
    for (int round = 0; round < 40; ++round) {
        std::size_t a = rng() % (total + 1);
        std::size_t b = rng() % (total + 1);
        if (a > b) {
            std::swap(a, b);
        }
        const std::uint32_t first = rawbytes_crc32(0, data, a);
        ASSERT_EQ(rawbytes_crc32(rawbytes_crc32(first, data + a, b - a), data + b, total - b),
                  whole)
            << "splits " << a << " and " << b;
    }
}

// rawbytes_crc32_combine against the CRC of the whole stream, and against
// zlib's crc32_combine where zlib is there; with this kernel's product.
TEST_P(Standard, CombineMatchesTheWholeStream) {
    const auto buffer = test_support::randomBytes((std::size_t{1} << 20) + 4200, 37);
    const std::size_t lengths[] = {0,    1,    2,    3,    4,    5,     15,        16,
                                   17,   63,   64,   65,   1000, 4097,  65536 + 3, 1U << 19,
                                   1025, 4096, 3333, 8191, 255,  65535, 12345,     (1U << 20) + 1};
    for (const std::size_t len1 : lengths) {
        for (const std::size_t len2 : lengths) {
            if (len1 + len2 > buffer.size()) {
                continue;
            }
            const std::uint32_t crc1 = reference(0, buffer.data(), len1);
            const std::uint32_t crc2 = reference(0, buffer.data() + len1, len2);
            const std::uint32_t whole = reference(0, buffer.data(), len1 + len2);
            ASSERT_EQ(rawbytes_crc32_combine(crc1, crc2, len2), whole)
                << "lengths " << len1 << " and " << len2;
#if RAWBYTES_TEST_ZLIB
            ASSERT_EQ(rawbytes_crc32_combine(crc1, crc2, len2),
                      crc32_combine(crc1, crc2, static_cast<z_off_t>(len2)))
                << "lengths " << len1 << " and " << len2;
#endif
        }
    }
    std::mt19937 rng(38);
    for (int round = 0; round < 200; ++round) {
        const auto crc1 = static_cast<std::uint32_t>(rng());
        const auto crc2 = static_cast<std::uint32_t>(rng());
        const std::uint64_t len2 = rng() % 0x7FFFFFFFU;
        const std::uint64_t len3 = (std::uint64_t{rng()} << 8) | (rng() & 0xFFU);
        const auto crc3 = static_cast<std::uint32_t>(rng());
        // Joining is associative, beyond 4 GiB too.
        ASSERT_EQ(
            rawbytes_crc32_combine(rawbytes_crc32_combine(crc1, crc2, len2), crc3, len3),
            rawbytes_crc32_combine(crc1, rawbytes_crc32_combine(crc2, crc3, len3), len2 + len3))
            << "lengths " << len2 << " and " << len3;
#if RAWBYTES_TEST_ZLIB
        ASSERT_EQ(rawbytes_crc32_combine(crc1, crc2, len2),
                  crc32_combine(crc1, crc2, static_cast<z_off_t>(len2)))
            << "length " << len2;
        if constexpr (sizeof(z_off_t) >= 8) {
            ASSERT_EQ(rawbytes_crc32_combine(crc1, crc2, len3),
                      crc32_combine(crc1, crc2, static_cast<z_off_t>(len3)))
                << "length " << len3;
        }
#endif
    }
}

// The partial first block is a masked load: a buffer right after an
// inaccessible page, and one right before another, at every length up to a
// page.
TEST_P(Standard, BuffersBetweenGuardPages) {
    const test_support::GuardedPage guarded;
    ASSERT_TRUE(guarded.ok());
    const std::size_t page = guarded.size();
    std::uint8_t *inside = guarded.inside();
    const auto bytes = test_support::randomBytes(page, 39);
    std::copy(bytes.begin(), bytes.end(), inside);
    std::uint32_t expected = 0x5EED5EEDU;
    for (std::size_t len = 0; len <= page; ++len) {
        ASSERT_EQ(crc(0x5EED5EEDU, inside, len), expected) << "after a guard page, length " << len;
        const std::uint8_t *last = inside + page - len;
        ASSERT_EQ(crc(0x5EED5EEDU, last, len), reference(0x5EED5EEDU, last, len))
            << "before a guard page, length " << len;
        if (len < page) {
            expected = reference(expected, inside + len, 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Standard, ::testing::ValuesIn(kernel_subject::subjects()),
                         kernel_subject::nameOf);

} // namespace
