// The sum-line format: what parseSumLine reads, and that what formatSumLine
// and writeVerdict write reads back.
#include "sum_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace {

TEST(SumLine, ReadsItsOwnFormatOnly) {
    struct Case {
        std::string line;
        bool ok;
        std::uint32_t value;
        std::string name;
    };
    // A backslash at the very start says that the name is escaped. Without it, a backslash in the
    // name is an ordinary character, so the last case keeps a backslash and an n where the first
    // escaped one yields a newline. An unknown escape, one cut off at the end and a second leading
    // backslash are refused.
    const Case cases[] = {
        {"b2ef92da  b2 ef 92 da  name", true, 0xB2EF92DAU, "name"},
        {"B2EF92DA  B2 EF 92 DA  a b  c", true, 0xB2EF92DAU, "a b  c"},
        {"00000000  00 00 00 00   lead", true, 0, " lead"},
        {"b2ef92da  b2 ef 92 da  ", false, 0, ""},
        {"b2ef92da  b2 ef 92 db  name", false, 0, ""},
        {"b2ef92da b2 ef 92 da  name", false, 0, ""},
        {"b2ef92da  b2ef 92 da   name", false, 0, ""},
        {"b2ef92dx  b2 ef 92 da  name", false, 0, ""},
        {"b2ef92da  b2 ef 92 da name", false, 0, ""},
        {"", false, 0, ""},
        // Escaped lines: \\, \n and \r only, and no NUL in any name.
        {"\\b2ef92da  b2 ef 92 da  a\\nb", true, 0xB2EF92DAU, "a\nb"},
        {"\\b2ef92da  b2 ef 92 da  a\\\\b\\r", true, 0xB2EF92DAU, "a\\b\r"},
        {"\\b2ef92da  b2 ef 92 da  plain", true, 0xB2EF92DAU, "plain"},
        {"\\b2ef92da  b2 ef 92 da  a\\tb", false, 0, ""},
        {"\\b2ef92da  b2 ef 92 da  a\\", false, 0, ""},
        {"\\\\b2ef92da  b2 ef 92 da  a", false, 0, ""},
        {std::string("b2ef92da  b2 ef 92 da  a") + '\0' + "b", false, 0, ""},
        {"b2ef92da  b2 ef 92 da  a\\nb", true, 0xB2EF92DAU, "a\\nb"},
    };
    for (const Case &c : cases) {
        std::uint32_t value = 0;
        std::string name;
        EXPECT_EQ(sealsum::parseSumLine(c.line, value, name), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.line;
            EXPECT_EQ(name, c.name) << c.line;
            std::uint32_t again = 0;
            std::string sameName;
            // For the name with a real newline, the written line holds the two-character escape
            // instead, so cutting off the last character removes only the line end.
            const std::string written = sealsum::formatSumLine(value, name);
            ASSERT_EQ(written.back(), '\n');
            EXPECT_TRUE(
                sealsum::parseSumLine(written.substr(0, written.size() - 1), again, sameName));
            EXPECT_EQ(again, value);
            EXPECT_EQ(sameName, name);
        }
    }
}

// Returns exactly the bytes that writeVerdict puts into a stream, by way of a temporary file that
// disappears when closed.
std::string verdictLine(const std::string &name, sealsum::Verdict verdict) {
    std::FILE *out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    EXPECT_TRUE(sealsum::writeVerdict(out, name, verdict));
    std::string text;
    // Switching a stream from writing to reading needs a reposition in between; this also goes
    // back to the first byte.
    std::rewind(out);
    // c is an int so that EOF stays distinct from the byte 0xFF, which the random names below can
    // contain.
    for (int c; (c = std::fgetc(out)) != EOF;) {
        text += static_cast<char>(c);
    }
    std::fclose(out);
    return text;
}

TEST(SumLine, VerdictsWithTheNameEscapedAsInASumLine) {
    using sealsum::Verdict;
    struct Case {
        std::string name;
        Verdict verdict;
        std::string text;
    };
    // Only backslash, newline and carriage return are escaped, and any one of them puts a
    // backslash in front of the whole line. A tab or a space is written as it is.
    const Case cases[] = {
        {"a", Verdict::ok, "a: OK\n"},
        {"a b", Verdict::failed, "a b: FAILED\n"},
        {"gone", Verdict::failedOpenOrRead, "gone: FAILED open or read\n"},
        {"new\nline", Verdict::ok, "\\new\\nline: OK\n"},
        {"back\\slash\r", Verdict::failed, "\\back\\\\slash\\r: FAILED\n"},
        {"tab\there", Verdict::ok, "tab\there: OK\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(verdictLine(c.name, c.verdict), c.text) << c.name;
    }
    // A stream that takes nothing is reported.
    std::FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // With no buffer the write fails inside writeVerdict; with one, the error could stay hidden
    // until the stream is flushed or closed.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_FALSE(sealsum::writeVerdict(full, "a", Verdict::ok));
    std::fclose(full);
}

// Random names of every byte but NUL survive formatSumLine and parseSumLine,
// and an escaped verdict names the same file as the escaped sum line.
TEST(SumLine, RandomNamesRoundTrip) {
    std::mt19937 rng(8);
    // About half of the characters come from this set, so that names needing escapes are common.
    // The array has no terminating NUL, so sizeof is its count of five.
    const char special[] = {'\\', '\n', '\r', 'a', ' '};
    for (int i = 0; i < 2000; ++i) {
        // One to 30 characters, never none, because parseSumLine refuses an empty name.
        std::string name(1 + rng() % 30, 'x');
        for (char &c : name) {
            c = rng() % 2 != 0 ? special[rng() % sizeof special]
                               : static_cast<char>(1 + rng() % 255);
        }
        const std::uint32_t value = static_cast<std::uint32_t>(rng());
        const std::string written = sealsum::formatSumLine(value, name);
        ASSERT_EQ(written.back(), '\n');
        // A newline in the name must not reach the output as such, or a reader of the list would
        // see two lines.
        ASSERT_EQ(written.find('\n'), written.size() - 1) << "a line break inside the line";
        std::uint32_t parsed = 0;
        std::string parsedName;
        ASSERT_TRUE(
            sealsum::parseSumLine(written.substr(0, written.size() - 1), parsed, parsedName));
        EXPECT_EQ(parsed, value);
        EXPECT_EQ(parsedName, name);
        const std::string verdict = verdictLine(name, sealsum::Verdict::ok);
        // The sum takes 23 characters, or 24 with the leading backslash, and the newline one more.
        // For the name a, newline, b the escaped line has 1 + 23 + 4 + 1 = 29 characters, and 29 -
        // 25 leaves the four of the escaped name. The verdict must consist of the same backslash,
        // the same escaped name and then ": OK".
        EXPECT_EQ(verdict, written.substr(0, written[0] == '\\' ? 1 : 0) +
                               written.substr(written[0] == '\\' ? 24 : 23,
                                              written.size() - (written[0] == '\\' ? 25 : 24)) +
                               ": OK\n");
    }
}

} // namespace
