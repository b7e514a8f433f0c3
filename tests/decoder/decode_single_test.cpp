/*
 * Checks that the four big-endian bytes of a single widen to the right double, bit for bit.
 * Patterns pass through decodedBits, which lays out the bytes, decodes them and returns the
 * double's bits. A table of known pairs pins both the decoder and the integer reference. The sweep
 * then compares those two with each other, over all patterns or over a sample, depending on the
 * build.
 */
#include "decode_single.h"
#include "single_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// Bits are compared, not doubles, because a NaN is unequal to itself and -0 equals +0. The twelve
// bytes leave room for a pattern at offsets up to 8.
std::uint64_t decodedBits(std::uint32_t p, size_t offset = 0) {
    unsigned char buffer[12] = {};
    buffer[offset] = static_cast<unsigned char>(p >> 24);
    buffer[offset + 1] = static_cast<unsigned char>(p >> 16);
    buffer[offset + 2] = static_cast<unsigned char>(p >> 8);
    buffer[offset + 3] = static_cast<unsigned char>(p);
    const double value = decodeBigEndianSingle(buffer + offset);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

TEST(DecodeBigEndianSingle, TableOfPatterns) {
    struct Case {
        std::uint32_t pattern;
        std::uint64_t bits;
        const char *what;
    };
    // Worked for 0xC0490FDB: the exponent field 0x80 becomes 128 - 127 + 1023 = 0x400, or 0xC00
    // with the sign, and the fraction 0x490FDB shifted left by 29 gives 0x921FB60000000.
    const Case cases[] = {
        {0x3F800000U, 0x3FF0000000000000U, "1.0"},
        {0xC0490FDBU, 0xC00921FB60000000U, "-pi as a single"},
        {0x7F800000U, 0x7FF0000000000000U, "+Inf"},
        {0xFF800000U, 0xFFF0000000000000U, "-Inf"},
        {0x80000000U, 0x8000000000000000U, "-0"},
        {0x00000000U, 0x0000000000000000U, "+0"},
        {0x00000001U, 0x36A0000000000000U, "smallest subnormal"},
        {0x007FFFFFU, 0x380FFFFFC0000000U, "largest subnormal"},
        {0x00800000U, 0x3810000000000000U, "smallest normal"},
        {0x7F7FFFFFU, 0x47EFFFFFE0000000U, "largest finite"},
        {0x7FC00000U, 0x7FF8000000000000U, "quiet NaN"},
        {0x7F800001U, 0x7FF8000020000000U, "signalling NaN, delivered quiet"},
        {0xFFA00005U, 0xFFFC0000A0000000U, "negative signalling NaN"},
        {0x0000803FU, 0x379007E000000000U, "32831 * 2^-149"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decodedBits(c.pattern), c.bits) << c.what;
        EXPECT_EQ(referenceWidening(c.pattern), c.bits) << "reference, " << c.what;
    }
    unsigned char bytes[4] = {0xC0, 0x49, 0x0F, 0xDB};
    EXPECT_EQ(decodeBigEndianSingle(bytes), -3.1415927410125732421875);
}

// Eight offsets in a row meet each alignment modulo 8, wherever the buffer itself starts.
TEST(DecodeBigEndianSingle, AnyAlignment) {
    for (size_t offset = 0; offset < 8; ++offset) {
        EXPECT_EQ(decodedBits(0xC0490FDBU, offset), 0xC00921FB60000000U) << offset;
    }
}

TEST(DecodeBigEndianSingle, MatchesIntegerReference) {
#if defined(DECODE_EXHAUSTIVE)
    // Every one of the 2^32 patterns, in slices across the cores.
    const unsigned slices = 64;
    // One entry per slice, and a slice has one worker, so the counts need no lock. They are read
    // after the joins.
    std::vector<std::uint64_t> mismatches(slices);
    std::vector<std::uint32_t> firstBad(slices);
    std::vector<std::thread> workers;
    const unsigned threads = std::max(2U, std::thread::hardware_concurrency());
    std::atomic<unsigned> next{0};
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // The atomic increment hands each slice to one thread; drawing 64 or more ends the
            // loop.
            for (unsigned slice; (slice = next++) < slices;) {
                // Each slice has 2^26 patterns. The bounds are 64 bits wide because the last end,
                // 2^32, would wrap to 0 in 32.
                const std::uint64_t begin = (std::uint64_t{1} << 32) / slices * slice;
                const std::uint64_t end = begin + (std::uint64_t{1} << 32) / slices;
                for (std::uint64_t wide = begin; wide < end; ++wide) {
                    const auto p = static_cast<std::uint32_t>(wide);
                    if (decodedBits(p) != referenceWidening(p) && mismatches[slice]++ == 0) {
                        firstBad[slice] = p;
                    }
                }
            }
        });
    }
    for (std::thread &w : workers) {
        w.join();
    }
    for (unsigned slice = 0; slice < slices; ++slice) {
        EXPECT_EQ(mismatches[slice], 0U) << "first bad pattern " << std::hex << firstBad[slice];
    }
#else
    // Every exponent with its fraction edges, then a large random sample.
    for (std::uint32_t sign = 0; sign < 2; ++sign) {
        for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
            // 0x400000 is a NaN's quiet bit, so exponent 255 yields infinity and both kinds of
            // NaN, while exponent 0 yields zero and subnormals.
            const std::uint32_t fractions[] = {0,        1,        2,        0x3FFFFF,
                                               0x400000, 0x400001, 0x7FFFFE, 0x7FFFFF};
            for (std::uint32_t fraction : fractions) {
                const std::uint32_t p = sign << 31 | exponent << 23 | fraction;
                ASSERT_EQ(decodedBits(p), referenceWidening(p)) << std::hex << p;
            }
        }
    }
    // The fixed seed repeats the same 4194304 draws in each run.
    std::mt19937 rng(7);
    for (int i = 0; i < (1 << 22); ++i) {
        const auto p = static_cast<std::uint32_t>(rng());
        ASSERT_EQ(decodedBits(p), referenceWidening(p)) << std::hex << p;
    }
#endif
}
