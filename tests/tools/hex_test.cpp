// Hex digits against the C library's reading of them, for every byte.
#include "hex.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

TEST(Hex, EveryByteAsADigit) {
    for (int c = 0; c < 256; ++c) {
        const char text[] = {static_cast<char>(c), '\0'};
        // strtol returns 0 both for '0' and for a byte that is no digit, so isxdigit decides first
        // and the rest expect -1.
        const int expected =
            std::isxdigit(c) != 0 ? static_cast<int>(std::strtol(text, nullptr, 16)) : -1;
        // Where char is signed, bytes from 128 up arrive here as negative values and must still
        // give -1.
        EXPECT_EQ(sealsum::hexDigit(static_cast<char>(c)), expected) << c;
    }
    // Values past 15 show that only the low four bits count: 26 must give 'a', which reads back as
    // 10.
    for (unsigned value = 0; value < 64; ++value) {
        EXPECT_EQ(sealsum::hexDigit(sealsum::hexChar(value)), static_cast<int>(value & 15U));
        EXPECT_FALSE(std::isupper(static_cast<unsigned char>(sealsum::hexChar(value))));
    }
}

TEST(Hex, ParseHex32) {
    struct Case {
        std::string text;
        bool ok;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"ffffffff", true, 0xFFFFFFFFU},
        {"0x1", true, 1},
        {"0XaBcD", true, 0xABCDU},
        {"12345678", true, 0x12345678U},
        {"0x12345678", true, 0x12345678U},
        {"", false, 0},
        {"0x", false, 0},
        {"123456789", false, 0},
        {"0x123456789", false, 0},
        {"g", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"-1", false, 0},
        {"0x0x1", false, 0},
    };
    for (const Case &c : cases) {
        // No case expects this value, so finding it afterwards shows that a failed parse left the
        // output untouched.
        std::uint32_t value = 0xDEADBEEFU;
        EXPECT_EQ(sealsum::parseHex32(c.text.c_str(), value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 0xDEADBEEFU) << c.text;
    }
}

} // namespace
