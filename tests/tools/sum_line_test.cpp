// The sum-line format: what parseSumLine reads, and that what formatSumLine
// and writeVerdict write reads back.
#include "sum_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

namespace {

// These two short names serve as the expected column of the case table and as the forms the
// write-and-read-back loops go through.
constexpr auto word = sealsum::Algorithm::word;
constexpr auto crc32 = sealsum::Algorithm::crc32;

// The parsed line, or none.
std::optional<sealsum::SumEntry> parsed(const std::string &line) {
    // parseSumLine reports success by its return value and fills the entry through a reference. On
    // failure the entry is dropped here, so no test looks at what a refused line may have left in
    // it.
    sealsum::SumEntry entry;
    if (!sealsum::parseSumLine(line, entry)) {
        return std::nullopt;
    }
    return entry;
}

TEST(SumLine, ReadsEachFormAndNamesItsAlgorithm) {
    using Named = std::optional<sealsum::Algorithm>;
    // A case with ok false checks only that the line is refused; its value, name and algorithm are
    // fillers that are not compared.
    struct Case {
        std::string line;
        bool ok;
        std::uint32_t value;
        std::string name;
        // Empty means the line was accepted but does not say which algorithm made the value, as
        // with two columns.
        Named algorithm;
    };
    const Named none;
    // In the three-column form the second column repeats the value byte by byte, highest first:
    // 0xB2EF92DA is b2ef92da and then b2 ef 92 da. Two spaces end that column, so a third space
    // already belongs to the name, as in the " lead" case. In C++ source each backslash of a line
    // is doubled, so "a\\nb" is the four characters a, backslash, n, b.
    const Case cases[] = {
        // Three columns: the word order.
        {"b2ef92da  b2 ef 92 da  name", true, 0xB2EF92DAU, "name", word},
        {"B2EF92DA  B2 EF 92 DA  a b  c", true, 0xB2EF92DAU, "a b  c", word},
        {"00000000  00 00 00 00   lead", true, 0, " lead", word},
        {"b2ef92da  b2 ef 92 da  ", false, 0, "", none},
        // A byte column that disagrees is never a name of two columns.
        {"b2ef92da  b2 ef 92 db  name", false, 0, "", none},
        {"b2ef92da  b2 ef 92 da name", false, 0, "", none},
        {"b2ef92dx  b2 ef 92 da  name", false, 0, "", none},
        {"b2ef92da b2 ef 92 da  name", false, 0, "", none},
        {"", false, 0, "", none},
        // Two columns: no algorithm, "  " or coreutils' binary " *".
        {"b2ef92da  name", true, 0xB2EF92DAU, "name", none},
        {"B2EF92DA *bin name", true, 0xB2EF92DAU, "bin name", none},
        {"b2ef92da  *star", true, 0xB2EF92DAU, "*star", none},
        {"b2ef92da  b2ef 92 da   name", true, 0xB2EF92DAU, "b2ef 92 da   name", none},
        {"b2ef92da  b2 ef 92", true, 0xB2EF92DAU, "b2 ef 92", none},
        {"b2ef92da  ", false, 0, "", none},
        {"b2ef92da name", false, 0, "", none},
        {"b2ef92d  name", false, 0, "", none},
        {"b2ef92da\tname", false, 0, "", none},
        {"\\b2ef92da  a\\nb", true, 0xB2EF92DAU, "a\nb", none},
        {"\\b2ef92da  a\\tb", false, 0, "", none},
        // Tagged: the standard CRC-32.
        {"CRC32 (name) = 3610a686", true, 0x3610A686U, "name", crc32},
        {"CRC32 (a) = b) = 3610A686", true, 0x3610A686U, "a) = b", crc32},
        {"CRC32 ( ) = 00000000", true, 0, " ", crc32},
        {"CRC32 () = 3610a686", false, 0, "", none},
        {"CRC32 (name) = 3610a68", false, 0, "", none},
        {"CRC32 (name) = 3610a68g", false, 0, "", none},
        {"CRC32 (name) =  3610a686", false, 0, "", none},
        {"crc32 (name) = 3610a686", false, 0, "", none},
        {"CRC32 (name) = 3610a686 ", false, 0, "", none},
        {"\\CRC32 (a\\nb\\\\) = 3610a686", true, 0x3610A686U, "a\nb\\", crc32},
        {"\\CRC32 (a\\xb) = 3610a686", false, 0, "", none},
        // Escaped lines: \\, \n and \r only, and no NUL in any name.
        {"\\b2ef92da  b2 ef 92 da  a\\nb", true, 0xB2EF92DAU, "a\nb", word},
        {"\\b2ef92da  b2 ef 92 da  a\\\\b\\r", true, 0xB2EF92DAU, "a\\b\r", word},
        {"\\b2ef92da  b2 ef 92 da  plain", true, 0xB2EF92DAU, "plain", word},
        {"\\b2ef92da  b2 ef 92 da  a\\tb", false, 0, "", none},
        {"\\b2ef92da  b2 ef 92 da  a\\", false, 0, "", none},
        {"\\\\b2ef92da  b2 ef 92 da  a", false, 0, "", none},
        {std::string("b2ef92da  b2 ef 92 da  a") + '\0' + "b", false, 0, "", none},
        {std::string("b2ef92da  a") + '\0' + "b", false, 0, "", none},
        {std::string("CRC32 (a") + '\0' + "b) = 3610a686", false, 0, "", none},
        {"b2ef92da  b2 ef 92 da  a\\nb", true, 0xB2EF92DAU, "a\\nb", word},
    };
    for (const Case &c : cases) {
        const auto entry = parsed(c.line);
        // This must be an ASSERT: the checks below dereference the optional, which is undefined
        // when it is empty.
        ASSERT_EQ(entry.has_value(), c.ok) << c.line;
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(entry->value, c.value) << c.line;
        EXPECT_EQ(entry->name, c.name) << c.line;
        EXPECT_EQ(entry->algorithm, c.algorithm) << c.line;
        // What sealsum writes for it reads back the same, its algorithm named.
        for (const sealsum::Algorithm algorithm : {word, crc32}) {
            // The entry is written in both forms, whichever form it was read from, so a name first
            // seen in a tagged line is also tried in three columns and the other way round.
            const std::string written =
                sealsum::formatSumLine(entry->value, entry->name, algorithm);
            ASSERT_EQ(written.back(), '\n');
            // parsed takes a line without its line feed, so the last character is cut off after
            // the check that it is one.
            const auto again = parsed(written.substr(0, written.size() - 1));
            ASSERT_TRUE(again.has_value()) << written;
            EXPECT_EQ(again->value, entry->value) << written;
            EXPECT_EQ(again->name, entry->name) << written;
            // The comparison is with the algorithm just written, not with entry->algorithm, which
            // is empty for a line read from two columns.
            EXPECT_EQ(again->algorithm, algorithm) << written;
        }
    }
}

TEST(SumLine, WritesEachAlgorithmsForm) {
    EXPECT_EQ(sealsum::formatSumLine(0xB2EF92DAU, "n", word), "b2ef92da  b2 ef 92 da  n\n");
    EXPECT_EQ(sealsum::formatSumLine(0x3610A686U, "n", crc32), "CRC32 (n) = 3610a686\n");
    EXPECT_EQ(sealsum::formatSumLine(0x3610A686U, "a\nb", crc32), "\\CRC32 (a\\nb) = 3610a686\n");
    // With the fourth argument true the line ends in NUL, so the name stays raw: its line feed is
    // kept and no backslash leads the line. The NUL is appended to a std::string because one
    // inside a literal would end the conversion from const char *.
    EXPECT_EQ(sealsum::formatSumLine(0x3610A686U, "a\nb", crc32, true),
              std::string("CRC32 (a\nb) = 3610a686") + '\0');
}

std::string verdictLine(const std::string &name, sealsum::Verdict verdict) {
    std::FILE *out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    EXPECT_TRUE(sealsum::writeVerdict(out, name, verdict));
    std::string text;
    std::rewind(out);
    // c is an int so that a byte of 0xFF in a name stays distinct from EOF.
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
    // A backslash, line feed or carriage return in the name is escaped and puts one backslash at
    // the front of the line. A tab is none of these, so it passes through unchanged and adds no
    // mark.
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
    // Writes to /dev/full fail for lack of space. Without a buffer the failure happens inside
    // writeVerdict; with one, the few bytes could sit in memory until fclose.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_FALSE(sealsum::writeVerdict(full, "a", Verdict::ok));
    std::fclose(full);
}

// Random names of every byte but NUL survive formatSumLine and parseSumLine,
// and an escaped verdict names the same file as the escaped sum line.
TEST(SumLine, RandomNamesRoundTrip) {
    std::mt19937 rng(8);
    // About half of the bytes come from here, so that escapes, and runs of them, turn up often in
    // short names. As a list of characters rather than a string literal it has no closing NUL, and
    // sizeof gives exactly 5.
    const char special[] = {'\\', '\n', '\r', 'a', ' '};
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 1 to 30, since the parser refuses an empty name.
        std::string name(1 + rng() % 30, 'x');
        for (char &c : name) {
            // 1 + rng() % 255 gives 1 to 255, leaving out NUL, which the parser refuses in a name.
            c = rng() % 2 != 0 ? special[rng() % sizeof special]
                               : static_cast<char>(1 + rng() % 255);
        }
        const std::uint32_t value = static_cast<std::uint32_t>(rng());
        for (const sealsum::Algorithm algorithm : {crc32, word}) {
            const std::string written = sealsum::formatSumLine(value, name, algorithm);
            ASSERT_EQ(written.back(), '\n');
            // A reader splits a list at line feeds, so a raw one from the name would break the
            // entry in two.
            ASSERT_EQ(written.find('\n'), written.size() - 1) << "a line break inside the line";
            const auto entry = parsed(written.substr(0, written.size() - 1));
            ASSERT_TRUE(entry.has_value()) << written;
            EXPECT_EQ(entry->value, value);
            EXPECT_EQ(entry->name, name);
            EXPECT_EQ(entry->algorithm, algorithm);
        }
        const std::string written = sealsum::formatSumLine(value, name, word);
        const std::string verdict = verdictLine(name, sealsum::Verdict::ok);
        // The expected verdict is cut out of the sum line. The columns before the name take 8 + 2
        // + 11 + 2 = 23 characters, or 24 after a leading backslash, and the line feed takes one
        // more at the end. For the name a, line feed, b the line has 29 characters: the first
        // gives the backslash, and 29 - 25 = 4 from position 24 give the escaped name.
        EXPECT_EQ(verdict, written.substr(0, written[0] == '\\' ? 1 : 0) +
                               written.substr(written[0] == '\\' ? 24 : 23,
                                              written.size() - (written[0] == '\\' ? 25 : 24)) +
                               ": OK\n");
    }
}

} // namespace
