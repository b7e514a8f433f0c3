// sealsum for files of any length and lists as users write them: -a crc32
// against Python's zlib.crc32, --pad against the word-order reference over
// the padded bytes, every line form --check reads, and several files summed
// at once printing what one thread prints.
#include "crc_engine.h"
#include "random_bytes.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test_support::randomBytes;
using test_tools::line;
using test_tools::reference;
using test_tools::Sealsum;
using test_tools::shellQuoted;
using test_tools::ToolRun;

std::string hex8(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(value));
    return text;
}

std::string tagged(std::uint32_t value, const std::string &name) {
    return "CRC32 (" + name + ") = " + hex8(value) + "\n";
}

// Lengths of every remainder mod 4: tiny, around a page, and large enough
// to be split into pieces on several threads (pieces are at least 4 MiB).
const std::size_t lengths[] = {0,    1,    2,    3,    4,     5,        6,        7,
                               4093, 4094, 4095, 4097, 65539, 9437185U, 9437186U, 9437187U};

class Forms : public Sealsum {
  protected:
    std::vector<std::string> writeLengths() {
        std::vector<std::string> paths;
        for (const std::size_t length : lengths) {
            paths.push_back(writeFile("len" + std::to_string(length),
                                      randomBytes(length, static_cast<unsigned>(length) + 40)));
        }
        return paths;
    }

    // zlib.crc32 of each file, from Debian's Python: the outside answer.
    std::vector<std::string> zlibHex(const std::vector<std::string> &paths) {
        std::string command = "/usr/bin/python3 -c 'import sys, zlib\n"
                              "for p in sys.argv[1:]:\n"
                              "    print(\"%08x\" % zlib.crc32(open(p, \"rb\").read()))'";
        for (const std::string &path : paths) {
            command += " " + shellQuoted(path);
        }
        const ToolRun python = shell(command);
        EXPECT_EQ(python.status, 0) << python.err;
        std::vector<std::string> hex;
        std::istringstream lines(python.out);
        for (std::string text; std::getline(lines, text);) {
            hex.push_back(text);
        }
        EXPECT_EQ(hex.size(), paths.size());
        return hex;
    }
};

TEST_F(Forms, Crc32IsZlibsOnEveryLength) {
    const std::vector<std::string> paths = writeLengths();
    const std::vector<std::string> expected = zlibHex(paths);
    ASSERT_EQ(expected.size(), paths.size());
    std::string all;
    std::string expectedAll;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        all += " " + shellQuoted(paths[i]);
        expectedAll += "CRC32 (" + paths[i] + ") = " + expected[i] + "\n";
        // A file mapped in one piece or several, read through a pipe, and as
        // standard input that is a file.
        for (const std::string jobs : {"-j 1", "-j 3", "--algorithm=crc32 -j 16"}) {
            const ToolRun r = run("-a crc32 " + jobs + " " + shellQuoted(paths[i]));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "CRC32 (" + paths[i] + ") = " + expected[i] + "\n") << jobs;
        }
        const ToolRun piped =
            shell("cat " + shellQuoted(paths[i]) + " | " + shellQuoted(SEALSUM_PATH) + " -a crc32");
        EXPECT_EQ(piped.out, "CRC32 (-) = " + expected[i] + "\n") << paths[i];
        EXPECT_EQ(run("-a crc32 -", paths[i]).out, "CRC32 (-) = " + expected[i] + "\n");
    }
    // All at once, on one thread and on several.
    for (const std::string jobs : {"-j 1", "-j 6"}) {
        const ToolRun r = run("-a crc32 " + jobs + all);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expectedAll) << jobs;
    }
}

// --raw gives the register, which --init continues, in parts of any length.
TEST_F(Forms, Crc32RawAndInitContinueAcrossParts) {
    const std::vector<std::uint8_t> bytes = randomBytes(10007, 41);
    const std::string whole = writeFile("whole", bytes);
    const std::string expected = zlibHex({whole}).at(0);
    for (const std::size_t cut :
         {std::size_t{0}, std::size_t{1}, std::size_t{4097}, bytes.size()}) {
        const std::string first =
            writeFile("first", std::vector<std::uint8_t>(bytes.begin(),
                                                         bytes.begin() + static_cast<long>(cut)));
        const std::string second =
            writeFile("second", std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(cut),
                                                          bytes.end()));
        const ToolRun part = run("-a crc32 --raw " + shellQuoted(first));
        ASSERT_EQ(part.status, 0) << part.err;
        const std::string reg = part.out.substr(part.out.size() - 9, 8);
        const ToolRun rest = run("-a crc32 --init=" + reg + " " + shellQuoted(second));
        EXPECT_EQ(rest.out,
                  tagged(static_cast<std::uint32_t>(std::stoul(expected, nullptr, 16)), second))
            << cut;
    }
}

// Padded, the word order is the reference fold over the bytes padded to the
// next multiple of four, mapped, piped and on several threads.
TEST_F(Forms, PadFoldsAsIfPadded) {
    const std::vector<std::string> paths = writeLengths();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::vector<std::uint8_t> bytes =
            randomBytes(lengths[i], static_cast<unsigned>(lengths[i]) + 40);
        for (const std::uint8_t pad :
             {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x5A}}) {
            std::vector<std::uint8_t> padded = bytes;
            padded.resize((bytes.size() + 3) / 4 * 4, pad);
            const std::uint32_t expected =
                checksum::crcFinish(reference(0xFFFFFFFFU, padded.data(), padded.size()));
            const std::string option = "--pad=" + hex8(pad).substr(6);
            for (const std::string jobs : {"-j 1", "-j 3"}) {
                const ToolRun r = run(option + " " + jobs + " " + shellQuoted(paths[i]));
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out, line(expected, paths[i])) << option << " " << lengths[i];
            }
            const ToolRun piped = shell("cat " + shellQuoted(paths[i]) + " | " +
                                        shellQuoted(SEALSUM_PATH) + " " + option);
            EXPECT_EQ(piped.out, line(expected, "-")) << option << " " << lengths[i];
        }
        // Without it, only whole words have a sum, and the refusal names both ways out.
        const ToolRun plain = run(shellQuoted(paths[i]));
        if (lengths[i] % 4 == 0) {
            EXPECT_EQ(plain.status, 0);
        } else {
            EXPECT_EQ(plain.status, 1);
            EXPECT_EQ(plain.out, "");
            EXPECT_EQ(plain.err, "sealsum: " + paths[i] + ": length " + std::to_string(lengths[i]) +
                                     " bytes is not a multiple of four (--pad=BYTE pads the word "
                                     "order; -a crc32 sums any length)\n");
        }
    }
    // Upper case is the same byte; a padded list checks with the same --pad.
    const std::string odd = paths[3];
    const ToolRun upper = run("--pad=FF " + shellQuoted(odd));
    EXPECT_EQ(upper.out, run("--pad=ff " + shellQuoted(odd)).out);
    const std::string list = writeFile("list", {});
    ASSERT_EQ(shell(shellQuoted(SEALSUM_PATH) + " --pad=ff " + shellQuoted(odd) + " >" +
                    shellQuoted(list))
                  .status,
              0);
    EXPECT_EQ(run("-c --pad=ff " + shellQuoted(list)).out, odd + ": OK\n");
    EXPECT_EQ(run("-c --pad=00 " + shellQuoted(list)).out, odd + ": FAILED\n");
}

// Every line form --check reads, skipped lines among them, each checked by
// the algorithm it names; a two-column line by -a, else the word order.
TEST_F(Forms, CheckReadsEveryForm) {
    const std::vector<std::uint8_t> bytes = {0x61, 0x62, 0x63, 0x64, 0x65};
    const std::string five = writeFile("five", bytes);
    const std::string four = writeFile("four", test_tools::abcd);
    const std::string odd = writeFile("new\nline", test_tools::abcd);
    const std::uint32_t crcFive = 0x8587D865U; // zlib.crc32(b"abcde")
    const std::uint32_t crcFour = 0xED82CD11U; // zlib.crc32(b"abcd")
    const std::uint32_t wordFour = 0xB2EF92DAU;
    const std::string escapedOdd = "\\" + hex8(wordFour) + "  " + dir + "/new\\nline\n";
    const std::string list = writeFile("list", {});
    auto check = [&](const std::string &text, const std::string &options) {
        std::FILE *file = std::fopen(list.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        return run("-c " + options + " " + shellQuoted(list));
    };
    const std::string verdictOdd = "\\" + dir + "/new\\nline: OK\n";
    struct Case {
        std::string list;
        std::string options;
        int status;
        std::string out;
        std::string err;
    };
    const std::string otherWord =
        "sealsum: " + list + ": line 1: a sum of -a word, not of -a crc32 as given\n";
    const std::string otherCrc =
        "sealsum: " + list + ": line 1: a sum of -a crc32, not of -a word as given\n";
    const Case cases[] = {
        // Every form, with blank, CR-only, comment and CRLF lines.
        {line(wordFour, four) + "\n\r\n# a comment\n" + tagged(crcFive, five) + hex8(wordFour) +
             "  " + four + "\r\n" + escapedOdd + "#\n",
         "", 0, four + ": OK\n" + five + ": OK\n" + four + ": OK\n" + verdictOdd, ""},
        {tagged(crcFive, five) + hex8(crcFour) + " *" + four + "\n", "-a crc32 --strict", 0,
         five + ": OK\n" + four + ": OK\n", ""},
        {hex8(wordFour) + "  " + four + "\n", "-a word", 0, four + ": OK\n", ""},
        // A line that names its algorithm is never checked by the other.
        {line(wordFour, four) + tagged(crcFive, five), "-a crc32", 1, five + ": OK\n",
         otherWord + "sealsum: WARNING: 1 line is a sum of another algorithm than -a gave\n"},
        {tagged(crcFive, five), "-a word", 1, "",
         otherCrc + "sealsum: WARNING: 1 line is a sum of another algorithm than -a gave\n"},
        {tagged(crcFive, five), "-a word --status", 1, "", ""},
        // A two-column CRC-32 taken for the word order fails, and says why.
        {hex8(crcFour) + "  " + four + "\n", "", 1, four + ": FAILED\n",
         "sealsum: " + four + ": the listed sum is its CRC-32: check it with -a crc32\n" +
             "sealsum: WARNING: 1 computed checksum did NOT match\n"},
        {hex8(crcFour) + "  " + four + "\n", "--status", 1, "", ""},
        {hex8(wordFour) + "  " + four + "\n", "-a crc32", 1, four + ": FAILED\n",
         "sealsum: WARNING: 1 computed checksum did NOT match\n"},
        // Only skipped lines: nothing to check.
        {"# only\n\n\r\n", "", 1, "", "sealsum: " + list + ": no properly formatted lines found\n"},
        {"   \n" + line(wordFour, four), "-w", 1, four + ": OK\n",
         "sealsum: " + list + ": line 1: improperly formatted\n" +
             "sealsum: WARNING: 1 line is improperly formatted\n"},
    };
    for (const Case &c : cases) {
        const ToolRun r = check(c.list, c.options);
        EXPECT_EQ(r.status, c.status) << c.list << c.options;
        EXPECT_EQ(r.out, c.out) << c.list << c.options;
        EXPECT_EQ(r.err, c.err) << c.list << c.options;
    }
    (void)odd;
}

// What sealsum writes with -a crc32, escaped names included, checks OK.
TEST_F(Forms, Crc32ListsCheck) {
    const std::vector<std::string> paths = writeLengths();
    const std::string odd = writeFile("a\\b\nc", randomBytes(13, 3));
    std::string all;
    for (const std::string &path : paths) {
        all += " " + shellQuoted(path);
    }
    all += " " + shellQuoted(odd);
    const std::string list = dir + "/sums";
    ASSERT_EQ(
        shell(shellQuoted(SEALSUM_PATH) + " -a crc32" + all + " >" + shellQuoted(list)).status, 0);
    for (const std::string options : {"", "-a crc32", "-a crc32 -j 1"}) {
        const ToolRun r = run("-c --quiet " + options + " " + shellQuoted(list));
        EXPECT_EQ(r.status, 0) << options << r.err;
        EXPECT_EQ(r.out, "") << options;
    }
}

// Many files, in a tree of every kind of outcome: on many threads, the same
// output, messages and status as on one, in argument order.
TEST_F(Forms, SeveralFilesAtOnceAsOnOneThread) {
    std::mt19937 rng(43);
    std::string arguments;
    for (int i = 0; i < 400; ++i) {
        const std::string name = "f" + std::to_string(i);
        switch (rng() % 20) {
        case 0:
            arguments += " " + shellQuoted(dir + "/missing" + std::to_string(i));
            break;
        case 1:
            arguments += " " + shellQuoted(dir);
            break;
        case 2:
            // Large enough to be folded on every thread.
            arguments +=
                " " + shellQuoted(writeFile(name, randomBytes(9U << 20, static_cast<unsigned>(i))));
            break;
        case 3:
            arguments += " -";
            break;
        default:
            arguments +=
                " " +
                shellQuoted(writeFile(name, randomBytes(rng() % 70000, static_cast<unsigned>(i))));
        }
    }
    const std::string input = writeFile("input", randomBytes(5000, 44));
    for (const std::string options : {"", "-a crc32", "--pad=ff"}) {
        const ToolRun one = run("-j 1 " + options + arguments, input);
        const ToolRun many = run("-j 12 " + options + arguments, input);
        EXPECT_EQ(many.status, one.status) << options;
        EXPECT_EQ(many.out, one.out) << options;
        EXPECT_EQ(many.err, one.err) << options;
        EXPECT_GT(one.out.size(), 300U * 20U);
        // The list they make checks the same on many threads as on one.
        const std::string list = dir + "/list";
        ASSERT_EQ(shell("printf %s " + shellQuoted(one.out) + " >" + shellQuoted(list)).status, 0);
        const ToolRun checkOne = run("-c -j 1 " + options + " " + shellQuoted(list), input);
        const ToolRun checkMany = run("-c -j 12 " + options + " " + shellQuoted(list), input);
        EXPECT_EQ(checkOne.status, 0) << options << checkOne.err;
        EXPECT_EQ(checkMany.status, checkOne.status) << options;
        EXPECT_EQ(checkMany.out, checkOne.out) << options;
        EXPECT_EQ(checkMany.err, checkOne.err) << options;
    }
}

} // namespace
