/*
 * Checks a CRC-32 fold that takes memory in four-byte groups, the last byte of each group first,
 * from single steps up to whole buffers. Expected values come from fixed vectors and from a slow
 * path built here: wordOrderStream lays the bytes out in the order the fold should take them, and
 * bitwiseCrc runs that stream bit by bit. The folds return the raw register, which can be passed
 * on to a next piece; crcFinish turns it into the finished checksum. The observer recordByte
 * appends to the shared vector seen, so seen is cleared before an observed fold.
 */
#include "crc_engine.h"
#include "crc_vectors.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

using namespace checksum;

namespace {

// Independent reference: the bit-at-a-time CRC-32 loop over an explicit
// stream, the register set to the start value as given (not inverted).
std::uint32_t bitwiseCrc(std::uint32_t reg, const std::vector<std::uint8_t> &stream) {
    // The byte enters at the low end and bits leave there too, which is why the polynomial appears
    // in its bit-reversed form.
    for (std::uint8_t byte : stream) {
        reg ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 1U) != 0 ? (reg >> 1) ^ 0xEDB88320U : reg >> 1;
        }
    }
    return reg;
}

// Each group of four memory bytes reversed, written out independently of
// wordOrderIndex.
std::vector<std::uint8_t> wordOrderStream(const std::vector<std::uint8_t> &memory) {
    std::vector<std::uint8_t> stream;
    // A tail shorter than four bytes is dropped, so callers pass whole groups: "abcdefgh" becomes
    // "dcbahgfe".
    for (size_t group = 0; group + 4 <= memory.size(); group += 4) {
        // Testing before the decrement gives i the values 3, 2, 1, 0 and ends the loop although
        // size_t cannot go below zero.
        for (size_t i = 4; i-- > 0;) {
            stream.push_back(memory[group + i]);
        }
    }
    return stream;
}

// Kept at namespace scope because recordByte is a plain function and can carry no state of its
// own.
std::vector<std::uint8_t> seen;
void recordByte(std::uint8_t byte) { seen.push_back(byte); }

std::vector<std::uint8_t> bytesOf(const char *text) {
    std::vector<std::uint8_t> out;
    for (; *text != '\0'; ++text) {
        out.push_back(static_cast<std::uint8_t>(*text));
    }
    return out;
}

} // namespace

TEST(CrcTable, MatchesTheReflectedPolynomial) {
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1U) != 0 ? (c >> 1) ^ 0xEDB88320U : c >> 1;
        }
        EXPECT_EQ(crcTable[n], c) << "entry " << n;
    }
    // Literals catch a mistake shared by the table and the loop above. Entry 128 shifts down to 1
    // in seven steps, and the eighth leaves the polynomial itself.
    EXPECT_EQ(crcTable[0], 0x00000000U);
    EXPECT_EQ(crcTable[1], 0x77073096U);
    EXPECT_EQ(crcTable[128], 0xEDB88320U);
    EXPECT_EQ(crcTable[255], 0x2D02EF8DU);
}

TEST(WordOrderIndex, ReversesEachGroupOfFour) {
    const std::uint32_t expected[] = {3, 2, 1, 0, 7, 6, 5, 4};
    for (std::uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(wordOrderIndex(k), expected[k]) << "k=" << k;
    }
    // The highest group of the 32-bit range must map within itself, without wrapping round to 0.
    EXPECT_EQ(wordOrderIndex(0xFFFFFFFFU), 0xFFFFFFFCU);
    EXPECT_EQ(wordOrderIndex(0xFFFFFFFCU), 0xFFFFFFFFU);
}

// In the last case the low register byte and the input cancel to table index 0, so just the shift
// by eight remains: 0x00FFFFFF. With input 0 the index is 255, and 0x2D02EF8D ^ 0x00FFFFFF gives
// 0x2DFD1072.
TEST(CrcFoldByte, KnownSteps) {
    EXPECT_EQ(crcFoldByte(0, 0), 0U);
    EXPECT_EQ(crcFoldByte(0, 1), 0x77073096U);
    EXPECT_EQ(crcFoldByte(0xFFFFFFFFU, 0), 0x2DFD1072U);
    EXPECT_EQ(crcFoldByte(0xFFFFFFFFU, 0xFF), 0x00FFFFFFU);
}

TEST(CrcFoldWordOrder, KnownVectors) {
    for (const test_support::CrcVector &v : test_support::crcVectors()) {
        seen.clear();
        const auto count = static_cast<std::uint32_t>(v.memory.size());
        const std::uint32_t reg = crcFoldWordOrder(v.start, v.memory.data(), count, recordByte);
        EXPECT_EQ(seen, wordOrderStream(v.memory)) << v.name;
        EXPECT_EQ(crcFinish(reg), v.finished) << v.name;
        // The overload without an observer must reach the same register, since watching the bytes
        // may not alter the result.
        EXPECT_EQ(crcFoldWordOrder(v.start, v.memory.data(), count), reg)
            << v.name << " without observer";
    }
}

TEST(CrcFoldWordOrder, RegistersBeforeFinishing) {
    const auto abcd = bytesOf("abcd");
    EXPECT_EQ(crcFoldWordOrder(0xFFFFFFFFU, abcd.data(), 4), 0x4D106D25U);
    const std::uint8_t zeros[4] = {};
    EXPECT_EQ(crcFoldWordOrder(0xFFFFFFFFU, zeros, 4), 0xDEBB20E3U);
    // A zero register stays zero over zero bytes, as crcTable[0] is 0; a nonzero start is what
    // makes leading zeros count.
    EXPECT_EQ(crcFoldWordOrder(0, zeros, 4), 0U);
}

TEST(CrcFoldWordOrder, ZeroCountLeavesRegisterAndNeverObserves) {
    seen.clear();
    // With count 0 the pointer may be null, and the register comes back as it went in.
    EXPECT_EQ(crcFoldWordOrder(0x12345678U, nullptr, 0, recordByte), 0x12345678U);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(crcFinish(crcFoldWordOrder(0xFFFFFFFFU, nullptr, 0)), 0U);
}

TEST(CrcFoldWordOrder, ContinuesFromTheReturnedRegister) {
    const auto text = bytesOf("abcdefgh");
    const std::uint32_t whole = crcFoldWordOrder(0xFFFFFFFFU, text.data(), 8);
    EXPECT_EQ(whole, 0x283973BCU);
    const std::uint32_t first = crcFoldWordOrder(0xFFFFFFFFU, text.data(), 4);
    EXPECT_EQ(crcFoldWordOrder(first, text.data() + 4, 4), whole);
}

TEST(CrcFoldWordOrder, MatchesBitwiseReferenceOnRandomData) {
    std::mt19937 rng(20261218);
    for (int round = 0; round < 400; ++round) {
        // Lengths run from 0 to 516 bytes in whole groups, so empty input can occur too.
        const size_t length = 4 * (rng() % 130);
        std::vector<std::uint8_t> memory(length);
        for (auto &b : memory) {
            b = static_cast<std::uint8_t>(rng());
        }
        const std::uint32_t start =
            round % 4 == 0 ? 0xFFFFFFFFU : static_cast<std::uint32_t>(rng());
        const std::uint32_t expected = bitwiseCrc(start, wordOrderStream(memory));
        seen.clear();
        EXPECT_EQ(
            crcFoldWordOrder(start, memory.data(), static_cast<std::uint32_t>(length), recordByte),
            expected)
            << "length " << length;
        EXPECT_EQ(seen, wordOrderStream(memory));
        EXPECT_EQ(crcFoldWordOrder(start, memory.data(), static_cast<std::uint32_t>(length)),
                  expected);
        // Split anywhere at a multiple of four: the register carries the stream on.
        const size_t split = 4 * (rng() % (length / 4 + 1));
        const std::uint32_t head =
            crcFoldWordOrder(start, memory.data(), static_cast<std::uint32_t>(split));
        EXPECT_EQ(crcFoldWordOrder(head, memory.data() + split,
                                   static_cast<std::uint32_t>(length - split)),
                  expected);
    }
}

TEST(StoreMsbFirst, WritesMostSignificantByteFirst) {
    struct Case {
        std::uint32_t value;
        std::array<std::uint8_t, 4> bytes;
    };
    const Case cases[] = {{0xB2EF92DAU, {0xB2, 0xEF, 0x92, 0xDA}},
                          {0xED82CD11U, {0xED, 0x82, 0xCD, 0x11}},
                          {0x00000001U, {0x00, 0x00, 0x00, 0x01}},
                          {0xFFFFFFFFU, {0xFF, 0xFF, 0xFF, 0xFF}}};
    for (const Case &c : cases) {
        // The value is written at offset 1, leaving a 0xAA byte on each side that shows a write
        // outside the four bytes.
        std::array<std::uint8_t, 6> out{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        storeMsbFirst(c.value, out.data() + 1);
        EXPECT_EQ(out[0], 0xAA);
        EXPECT_EQ(out[5], 0xAA);
        EXPECT_EQ((std::array<std::uint8_t, 4>{out[1], out[2], out[3], out[4]}), c.bytes);
    }
}

TEST(Checksum, StandardCrc32OfTheWordOrderStream) {
    // From 0xFFFFFFFF and finished, the fold is the usual CRC-32 ("123456789"
    // padded into words is not needed: any stream in word order will do).
    const auto text = bytesOf("4321876500ab");
    // The stream reads "12345678ba00".
    const std::vector<std::uint8_t> stream = wordOrderStream(text);
    EXPECT_EQ(crcFinish(crcFoldWordOrder(0xFFFFFFFFU, text.data(), 12)),
              crcFinish(bitwiseCrc(0xFFFFFFFFU, stream)));
    std::uint8_t out[4];
    // The temporary vector lives until the end of the full expression, so its data pointer stays
    // valid during the fold.
    storeMsbFirst(crcFinish(crcFoldWordOrder(0xFFFFFFFFU, bytesOf("abcd").data(), 4)), out);
    EXPECT_EQ(out[0], 0xB2);
    EXPECT_EQ(out[3], 0xDA);
}
