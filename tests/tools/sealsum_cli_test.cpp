// Runs the sealsum binary on files made here and checks what it prints and
// its exit status, as a user meets them.
#include "crc_engine.h"
#include "crc_vectors.h"
#include "file_change.h"
#include "random_bytes.h"
#include "sealsum_cli.h"
#include "tool_run.h"

#include <gtest/gtest.h>
#if SEALSUM_TESTS_ZLIB
#include <zlib.h>
#endif

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test_support::randomBytes;
using test_tools::abcd;
using test_tools::line;
using test_tools::reference;
using test_tools::Sealsum;
using test_tools::shellQuoted;
using test_tools::ToolRun;

// Every known vector, finished and raw, with --init spelt as the value,
// with 0x and upper case.
TEST_F(Sealsum, KnownVectors) {
    for (const auto &v : test_support::crcVectors()) {
        const std::string path = writeFile("vector", v.memory);
        char init[16];
        std::snprintf(init, sizeof init, "%lx", static_cast<unsigned long>(v.start));
        std::string upper = init;
        for (char &c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        struct Form {
            std::string options;
            std::uint32_t expected;
        };
        const Form forms[] = {
            {std::string("--init ") + init, v.finished},
            {"--init=0x" + upper, v.finished},
            {std::string("--raw --init ") + init, checksum::crcFinish(v.finished)},
        };
        for (const Form &form : forms) {
            const ToolRun r = run(form.options + " " + shellQuoted(path));
            EXPECT_EQ(r.status, 0) << v.name << " " << form.options;
            EXPECT_EQ(r.out, line(form.expected, path)) << v.name << " " << form.options;
            EXPECT_EQ(r.err, "") << v.name;
        }
    }
    // The default start is ffffffff.
    EXPECT_EQ(run(shellQuoted(writeFile("abcd", abcd))).out, line(0xB2EF92DAU, dir + "/abcd"));
}

TEST_F(Sealsum, RawResultContinuesAcrossParts) {
    const std::string first = writeFile("first", {0x61, 0x62, 0x63, 0x64});
    const std::string second = writeFile("second", {0x65, 0x66, 0x67, 0x68});
    const ToolRun part = run("--raw '" + first + "'");
    ASSERT_EQ(part.status, 0);
    const std::string reg = part.out.substr(0, 8);
    EXPECT_EQ(reg, "4d106d25");
    const ToolRun rest = run("--raw --init " + reg + " '" + second + "'");
    EXPECT_EQ(rest.out.substr(0, 8), "283973bc");
}

TEST_F(Sealsum, StandardInput) {
    const std::string path = writeFile("input", abcd);
    for (const std::string arguments : {"", "-"}) {
        const ToolRun r = run(arguments, path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, line(0xB2EF92DAU, "-")) << "arguments '" << arguments << "'";
    }
    // A name after -- is a file even when it looks like an option.
    const std::string odd = writeFile("--raw", abcd);
    const ToolRun r = run("-- '" + odd + "'");
    EXPECT_EQ(r.out, line(0xB2EF92DAU, odd));
}

TEST_F(Sealsum, BadFilesAreReportedAndTheRestSummed) {
    const std::string good = writeFile("good", abcd);
    const std::string odd = writeFile("odd", {1, 2, 3, 4, 5});
    const std::string missing = dir + "/missing";
    const ToolRun r = run("'" + good + "' '" + odd + "' '" + missing + "' '" + good + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, line(0xB2EF92DAU, good) + line(0xB2EF92DAU, good));
    EXPECT_NE(r.err.find(odd + ": length 5 bytes is not a multiple of four"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(missing + ": cannot open"), std::string::npos) << r.err;
    EXPECT_EQ(run("'" + dir + "'").status, 1) << "a directory is not a readable file";
}

const std::string tryHelp = "Try 'sealsum --help' for more information.\n";

// Each usage error has one line of its own, then the hint; status 2 and no
// output.
TEST_F(Sealsum, UsageErrors) {
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"--init", "option '--init' requires an argument"},
        {"--init=", "invalid --init value '': needs 1 to 8 hex digits"},
        {"--init xyz", "invalid --init value 'xyz': needs 1 to 8 hex digits"},
        {"--init 123456789", "invalid --init value '123456789': needs 1 to 8 hex digits"},
        {"--init 0x", "invalid --init value '0x': needs 1 to 8 hex digits"},
        {"--bogus", "unrecognized option '--bogus'"},
        {"--st", "option '--st' is ambiguous; possibilities: '--status' '--strict'"},
        {"-x", "invalid option -- 'x'"},
        {"-cx", "invalid option -- 'x'"},
        {"-j", "option requires an argument -- 'j'"},
        {"--jobs", "option '--jobs' requires an argument"},
        {"-j 0", "invalid --jobs value '0': needs 1 to 1024"},
        {"-j x", "invalid --jobs value 'x': needs 1 to 1024"},
        {"-j 1025", "invalid --jobs value '1025': needs 1 to 1024"},
        {"--jobs=", "invalid --jobs value '': needs 1 to 1024"},
        {"-j -1", "invalid --jobs value '-1': needs 1 to 1024"},
        {"--raw=1", "option '--raw' doesn't allow an argument"},
        {"--quiet", "--quiet applies only to --check"},
        {"--status", "--status applies only to --check"},
        {"-w", "--warn applies only to --check"},
        {"--strict", "--strict applies only to --check"},
        {"--ignore-missing", "--ignore-missing applies only to --check"},
        {"-cz", "--zero applies only to the sums, not to --check"},
        {"-a", "option requires an argument -- 'a'"},
        {"-a sha256", "invalid --algorithm value 'sha256': needs word or crc32"},
        {"--algorithm=CRC32", "invalid --algorithm value 'CRC32': needs word or crc32"},
        {"--pad=f", "invalid --pad value 'f': needs two hex digits"},
        {"--pad=fff", "invalid --pad value 'fff': needs two hex digits"},
        {"--pad=0xff", "invalid --pad value '0xff': needs two hex digits"},
        {"--pad=g0", "invalid --pad value 'g0': needs two hex digits"},
        {"--pad=", "invalid --pad value '': needs two hex digits"},
        {"-a crc32 --pad=ff", "--pad applies only to the word order, not to -a crc32"},
        {"-c -a crc32 --pad=ff", "--pad applies only to the word order, not to -a crc32"},
    };
    for (const Case &c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments;
        EXPECT_EQ(r.out, "") << c.arguments;
        EXPECT_EQ(r.err, "sealsum: " + c.message + "\n" + tryHelp) << c.arguments;
    }
}

TEST_F(Sealsum, HelpListsTheOptionsAndSaysWhatTheHexIs) {
    const ToolRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: sealsum [OPTION]... [FILE]...\n", 0), 0U) << help.out;
    EXPECT_EQ(run("-h").out, help.out);
    for (const char *word :
         {"--check",         "--jobs=N",         "--init=HEX",    "--raw",
          "--zero",          "--progress",       "--no-progress", "--ignore-missing",
          "--quiet",         "--status",         "--strict",      "--warn",
          "--help",          "--version",        "swapbytes(v)",  "typecast(v, 'uint8')",
          "cksum -a crc32b", "multiple of four", "changed",       "NAME: FAILED open or read",
          "Exit status:",    "-h, --help",       "coreutils 9.6", "shared writable memory"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
}

// The Python command that --help gives for the standard CRC-32 prints the
// tool's hex, on a file of random words.
TEST_F(Sealsum, HelpsPythonCommandPrintsTheSameHex) {
    const std::string help = run("--help").out;
    std::string command;
    for (std::size_t at = help.find("  $ "); at != std::string::npos; at = help.find("  > ", at)) {
        const std::size_t end = help.find('\n', at);
        command += help.substr(at + 4, end - at - 4) + "\n";
        at = end + 1;
        if (help.compare(at, 4, "  > ") != 0) {
            break;
        }
    }
    ASSERT_NE(command.find("zlib.crc32"), std::string::npos) << help;
    command.pop_back(); // its last line feed
    const std::string path = writeFile("words", randomBytes(4096 + 12, 31));
    const std::size_t file = command.find("<FILE");
    ASSERT_NE(file, std::string::npos) << command;
    command.replace(file, 5, "<" + shellQuoted(path));
    const ToolRun python = shell(command);
    EXPECT_EQ(python.status, 0) << python.err;
    EXPECT_EQ(python.out, run(shellQuoted(path)).out.substr(0, 8) + "\n") << command;
}

// The man page, as man shows it: the sections of a man page in their
// order, no FILES (the tool has none), and each part of --help in its place.
TEST_F(Sealsum, ManPageHasTheSectionsOfAManPage) {
    SKIP_WHEN_EMULATED("the build makes no man page (help2man would run the target's binary)");
    const std::string page = std::string(SEALSUM_PATH) + ".1";
    const ToolRun shown = shell("MANWIDTH=80 man -l " + shellQuoted(page) + " | col -bx");
    ASSERT_EQ(shown.status, 0) << shown.err;
    std::vector<std::string> sections;
    std::string section;
    std::vector<std::string> placed; // "SECTION: subsection"
    std::istringstream lines(shown.out);
    for (std::string text; std::getline(lines, text);) {
        if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
            text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ ") == std::string::npos) {
            sections.push_back(text);
            section = text;
        } else if (text.size() > 3 && text.compare(0, 3, "   ") == 0 && text[3] != ' ' &&
                   text.back() == ':') {
            placed.push_back(section + ": " + text.substr(3));
        }
    }
    const std::vector<std::string> expected = {"NAME",        "SYNOPSIS",  "DESCRIPTION", "OPTIONS",
                                               "EXIT STATUS", "COPYRIGHT", "SEE ALSO"};
    EXPECT_EQ(sections, expected) << shown.out;
    const std::vector<std::string> subsections = {
        "DESCRIPTION: Output:", "DESCRIPTION: Checking:", "DESCRIPTION: Changed files:",
        "OPTIONS: Options for --check only:"};
    EXPECT_EQ(placed, subsections) << shown.out;
    for (const char *text : {"- word-order CRC-32", "sealsum --check [OPTION]... [LIST]...",
                             "-j, --jobs=N", "2      a usage error", "sha256sum(1), cksum(1)"}) {
        EXPECT_NE(shown.out.find(text), std::string::npos) << text << "\n" << shown.out;
    }
}

// The release number comes from the one file that names it.
TEST_F(Sealsum, VersionIsTheReleaseAndTheLicence) {
    std::ifstream file(VERSION_FILE);
    std::string release;
    ASSERT_TRUE(std::getline(file, release));
    const ToolRun r = run("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "sealsum " + release +
                         "\nCopyright (c) 2026, the rawbytes authors.\n"
                         "License BSD-3-Clause: <https://opensource.org/licenses/BSD-3-Clause>.\n"
                         "This is free software: you are free to change and redistribute it.\n"
                         "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(r.err, "");
}

// Output that cannot be written is an error, whatever the output is.
TEST_F(Sealsum, WriteErrors) {
    const std::string file = shellQuoted(writeFile("file", abcd));
    writeFile("list", std::vector<std::uint8_t>());
    std::ofstream(dir + "/list") << line(0xB2EF92DAU, dir + "/file");
    const std::string list = shellQuoted(dir + "/list");
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"--help >/dev/full", "write error: No space left on device"},
        {"--version >/dev/full", "write error: No space left on device"},
        {file + " >/dev/full", "write error: No space left on device"},
        {"-c " + list + " >/dev/full", "write error: No space left on device"},
        {"--help >&-", "write error: Bad file descriptor"},
        {"--version >&-", "write error: Bad file descriptor"},
        {file + " >&-", "write error: Bad file descriptor"},
    };
    for (const Case &c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.status, 1) << c.arguments;
        EXPECT_EQ(r.err, "sealsum: " + c.message + "\n") << c.arguments;
    }
}

// getopt's forms: combined short options, values attached or apart, long
// options abbreviated or with =, options after the files, and -- .
TEST_F(Sealsum, OptionForms) {
    const std::string file = writeFile("file", abcd);
    const std::string quoted = shellQuoted(file);
    std::ofstream(dir + "/list") << line(0xE27DEAF7U, file);
    const std::string list = shellQuoted(dir + "/list");
    struct Case {
        std::string arguments;
        std::string out;
    };
    const Case cases[] = {
        {"-j4 " + quoted, line(0xB2EF92DAU, file)},
        {"-j 4 " + quoted, line(0xB2EF92DAU, file)},
        {"--jobs=4 " + quoted, line(0xB2EF92DAU, file)},
        {"--jobs 4 " + quoted, line(0xB2EF92DAU, file)},
        {"--jo=4 " + quoted, line(0xB2EF92DAU, file)},
        {"--init=12345678 " + quoted, line(0xE27DEAF7U, file)},
        {quoted + " --init 12345678", line(0xE27DEAF7U, file)},
        {"-cj4 --init=12345678 " + list, file + ": OK\n"},
        {"-wcj4 --init=12345678 " + list, file + ": OK\n"},
        {"--che --ini 12345678 " + list, file + ": OK\n"},
        {"-c --init 12345678 -- " + list, file + ": OK\n"},
    };
    for (const Case &c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.status, 0) << c.arguments << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.arguments;
    }
}

// Several buffers' worth with an odd tail, so the stream is fed in chunks.
TEST_F(Sealsum, AgreesWithTheEngineOnALargeFile) {
    const std::size_t size = (5U << 20) + 12U;
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 rng(9);
    for (auto &b : bytes) {
        b = static_cast<std::uint8_t>(rng());
    }
    const std::string path = writeFile("large", bytes);
    const std::uint32_t expected = checksum::crcFinish(checksum::crcFoldWordOrder(
        0x01234567U, bytes.data(), static_cast<std::uint32_t>(size), nullptr));
    EXPECT_EQ(run("--init 01234567 '" + path + "'").out, line(expected, path));
    EXPECT_EQ(run("--init 01234567", path).out, line(expected, "-"));
}

// Past 4 GiB a 32-bit length would wrap; a sparse file costs no disk. Its
// bytes are all zero, so word order changes nothing and the standard CRC-32
// of 4 GiB + 8 zero bytes is the answer: zlib's, doubled up with its own
// combination, where zlib is there for the target, and that value otherwise.
TEST_F(Sealsum, FileLargerThanFourGiB) {
    const std::uint64_t size = (std::uint64_t{1} << 32) + 8U;
    const std::string path = dir + "/huge";
    if (truncate(writeFile("huge", {}).c_str(), static_cast<off_t>(size)) != 0) {
        GTEST_SKIP() << "cannot make a sparse file here";
    }
    constexpr std::uint32_t crcOfZeros = 0xE60914AEU;
#if SEALSUM_TESTS_ZLIB
    const std::vector<Bytef> zeros(1U << 20);
    uLong crc = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
    for (z_off_t length = static_cast<z_off_t>(zeros.size()); length < (z_off_t{1} << 32);
         length *= 2) {
        crc = crc32_combine(crc, crc, length);
    }
    crc = crc32_combine(crc, crc32(0, zeros.data(), 8), 8);
    ASSERT_EQ(static_cast<std::uint32_t>(crc), crcOfZeros);
#endif
    EXPECT_EQ(run("'" + path + "'").out, line(crcOfZeros, path));

    // One byte more must be refused with the full 64-bit length.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size + 1)), 0);
    const ToolRun odd = run("'" + path + "'");
    EXPECT_EQ(odd.status, 1);
    EXPECT_NE(odd.err.find("length 4294967305 bytes"), std::string::npos) << odd.err;
}

// The tool splits at 4 MiB for files this size, whatever -j is. The
// in-process MappedFold tests cover every thread count.
TEST_F(Sealsum, SameResultForEveryThreadCount) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    const std::vector<std::uint8_t> bytes = randomBytes(12 * mib + 8, 11);
    for (const std::size_t size :
         {4 * mib - 4, 4 * mib, 4 * mib + 4, 8 * mib - 4, 8 * mib + 4, 12 * mib + 8}) {
        const std::string path =
            writeFile("piece", std::vector<std::uint8_t>(bytes.data(), bytes.data() + size));
        const std::string expected =
            line(checksum::crcFinish(reference(0xFFFFFFFFU, bytes.data(), size)), path);
        for (const int jobs : {1, 2, 3, 16}) {
            ASSERT_EQ(run("-j " + std::to_string(jobs) + " '" + path + "'").out, expected)
                << "size " << size << " -j " << jobs;
        }
    }
}

// A regular file as standard input is read from where its offset stands,
// like any other program would; a pipe is read to its end.
TEST_F(Sealsum, StandardInputFromAFileAndFromAPipe) {
    const std::vector<std::uint8_t> bytes = randomBytes((5U << 20) + 4U, 12);
    const std::string path = writeFile("input", bytes);
    const std::uint32_t whole =
        checksum::crcFinish(reference(0xFFFFFFFFU, bytes.data(), bytes.size()));
    const std::uint32_t tail =
        checksum::crcFinish(reference(0xFFFFFFFFU, bytes.data() + 8, bytes.size() - 8));
    struct Case {
        std::string command;
        std::uint32_t expected;
    };
    const std::string tool = shellQuoted(SEALSUM_PATH);
    const std::string input = shellQuoted(path);
    const Case cases[] = {
        {tool + " -j 4 < " + input, whole},
        {"cat " + input + " | " + tool + " -j 4", whole},
        {"(dd bs=4 count=2 of=/dev/null status=none; " + tool + " -j 4 -) < " + input, tail},
    };
    for (const Case &c : cases) {
        std::FILE *pipe = popen(c.command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char text[256] = {};
        const std::size_t got = std::fread(text, 1, sizeof text - 1, pipe);
        EXPECT_EQ(pclose(pipe), 0) << c.command;
        EXPECT_EQ(std::string(text, got), line(c.expected, "-")) << c.command;
    }
}

TEST_F(Sealsum, JobsOption) {
    const std::string path = writeFile("jobs", abcd);
    for (const std::string jobs : {"-j 1", "-j 1024"}) {
        const ToolRun r = run(jobs + " '" + path + "'");
        EXPECT_EQ(r.status, 0) << jobs;
        EXPECT_EQ(r.out, line(0xB2EF92DAU, path)) << jobs;
    }
}

class Check : public Sealsum {
  protected:
    void SetUp() override {
        Sealsum::SetUp();
        first = writeFile("first", abcd);
        second = writeFile("second", {0x64, 0x63, 0x62, 0x61});
        list = dir + "/sums";
    }
    void writeList(const std::string &text) { std::ofstream(list, std::ios::binary) << text; }
    std::string first, second, list;
};

TEST_F(Check, AllGood) {
    const ToolRun sums = run("'" + first + "' '" + second + "'");
    ASSERT_EQ(sums.status, 0);
    writeList(sums.out);
    const ToolRun r = run("--check '" + list + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, first + ": OK\n" + second + ": OK\n");
    EXPECT_EQ(r.err, "");
    // The list may come from standard input, and with CRLF line ends.
    writeList(line(0xB2EF92DAU, first).insert(8 + 2 + 11 + 2 + first.size(), "\r"));
    const ToolRun piped = run("-c", list);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, first + ": OK\n");
}

// --init and --raw apply to the check as to the sums.
TEST_F(Check, HonoursInitAndRaw) {
    writeList(line(0x4D106D25U, first) + line(0xE27DEAF7U, second));
    EXPECT_EQ(run("--raw --check '" + list + "'").out, first + ": OK\n" + second + ": FAILED\n");
    writeList(line(0xE27DEAF7U, first));
    EXPECT_EQ(run("--init 12345678 --check '" + list + "'").out, first + ": OK\n");
    EXPECT_EQ(run("--check '" + list + "'").status, 1);
}

// One list with every kind of line, under each option that changes what
// --check reports.
TEST_F(Check, EachOptionOnEveryKindOfLine) {
    const std::string missing = dir + "/missing";
    const std::string odd = writeFile("odd", {1, 2, 3});
    writeList(line(0xB2EF92DAU, first) +                 // line 1: good
              line(0xB2EF92DAU, second) +                // line 2: changed
              "not a checksum line\n" +                  // line 3
              line(0xB2EF92DAU, missing) +               // line 4: does not exist
              "b2ef92da  b2 ef 92 db  " + first + "\n" + // line 5: bytes disagree
              line(0xB2EF92DAU, odd) +                   // line 6: no checksum
              "   \n" +                                  // line 7: blanks only
              line(0xB2EF92DAU, dir) +                   // line 8: cannot be read
              "\n\r\n# " + line(0xB2EF92DAU, missing));  // 9 to 11: skipped
    const std::string ok = first + ": OK\n";
    const std::string failed = second + ": FAILED\n";
    const std::string lost = missing + ": FAILED open or read\n";
    const std::string rest = odd + ": FAILED\n" + dir + ": FAILED open or read\n";
    const std::string noFile = "sealsum: " + missing + ": cannot open: No such file or directory\n";
    const std::string oddFile = "sealsum: " + odd +
                                ": length 3 bytes is not a multiple of four (--pad=BYTE pads the "
                                "word order; -a crc32 sums any length)\n";
    const std::string dirFile = "sealsum: " + dir + ": read error: Is a directory\n";
    auto lineReport = [&](int n) {
        return "sealsum: " + list + ": line " + std::to_string(n) + ": improperly formatted\n";
    };
    auto warnings = [](int unreadable) {
        return "sealsum: WARNING: 3 lines are improperly formatted\nsealsum: WARNING: " +
               std::to_string(unreadable) +
               " listed files could not be read\nsealsum: WARNING: 1 computed checksum did NOT "
               "match\n";
    };
    struct Case {
        std::string options;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"", ok + failed + lost + rest, noFile + oddFile + dirFile + warnings(3)},
        {"--strict", ok + failed + lost + rest, noFile + oddFile + dirFile + warnings(3)},
        {"--quiet", failed + lost + rest, noFile + oddFile + dirFile + warnings(3)},
        // Only why a file cannot be opened or read, as sha256sum does.
        {"--status", "", noFile + dirFile},
        {"-w", ok + failed + lost + rest,
         lineReport(3) + noFile + lineReport(5) + oddFile + lineReport(7) + dirFile + warnings(3)},
        {"--ignore-missing", ok + failed + rest, oddFile + dirFile + warnings(2)},
        // The last of --quiet, --status and --warn wins.
        {"--status --quiet", failed + lost + rest, noFile + oddFile + dirFile + warnings(3)},
        {"-w --status", "", noFile + dirFile},
    };
    for (const Case &c : cases) {
        const ToolRun r = run("--check " + c.options + " " + shellQuoted(list));
        EXPECT_EQ(r.status, 1) << c.options;
        EXPECT_EQ(r.out, c.out) << c.options;
        EXPECT_EQ(r.err, c.err) << c.options;
    }
}

// The options on lists that pass, and --ignore-missing on one that checks
// nothing.
TEST_F(Check, ExitStatusOfEachOption) {
    const std::string good = line(0xB2EF92DAU, first) + line(0xED82CD11U, second);
    const std::string missing = line(0xB2EF92DAU, dir + "/missing");
    struct Case {
        std::string list;
        std::string options;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {good, "", 0, first + ": OK\n" + second + ": OK\n", ""},
        {good, "--quiet", 0, "", ""},
        {good, "--status", 0, "", ""},
        {good, "--strict -w", 0, first + ": OK\n" + second + ": OK\n", ""},
        {good + missing, "--ignore-missing", 0, first + ": OK\n" + second + ": OK\n", ""},
        {missing, "--ignore-missing", 1, "", "sealsum: " + list + ": no file was verified\n"},
        {missing, "--ignore-missing --status", 1, "", ""},
        {good + "junk\n", "--status", 1, "", ""},
    };
    for (const Case &c : cases) {
        writeList(c.list);
        const ToolRun r = run("--check " + c.options + " " + shellQuoted(list));
        EXPECT_EQ(r.status, c.status) << c.options;
        EXPECT_EQ(r.out, c.out) << c.options;
        EXPECT_EQ(r.err, c.err) << c.options;
    }
}

// A name with a NUL cannot be a file's: the line is improperly formatted
// instead of checking the file named by the part before the NUL.
TEST_F(Check, NulInANameIsImproperlyFormatted) {
    writeFile("a8", {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68});
    for (const std::string &text : {std::string("d7c68c43  d7 c6 8c 43  a8") + '\0' + "evil\n",
                                    std::string("\\d7c68c43  d7 c6 8c 43  a8") + '\0' + "\\n\n",
                                    std::string("d7c68c43  d7 c6 8c 43  a8") + '\0' + "\n"}) {
        std::ofstream(dir + "/nul", std::ios::binary) << text;
        const ToolRun r = runHere("-c -w nul");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "sealsum: nul: line 1: improperly formatted\n"
                         "sealsum: nul: no properly formatted lines found\n"
                         "sealsum: WARNING: 1 line is improperly formatted\n");
    }
}

// Names that would break a line, or that look like options, survive the trip
// through a list; -z writes them as they are.
TEST_F(Check, NamesRoundTrip) {
    struct Case {
        std::string name;
        std::string sumLine; // after the hex and the bytes
        std::string verdict;
    };
    const std::string sums = "b2ef92da  b2 ef 92 da  ";
    const Case cases[] = {
        {"new\nline", "\\" + sums + "new\\nline\n", "\\new\\nline: OK\n"},
        {"back\\slash", "\\" + sums + "back\\\\slash\n", "\\back\\\\slash: OK\n"},
        {"cr\r", "\\" + sums + "cr\\r\n", "\\cr\\r: OK\n"},
        {"\\n", "\\" + sums + "\\\\n\n", "\\\\\\n: OK\n"},
        {"tab\there", sums + "tab\there\n", "tab\there: OK\n"},
        {"-dash", sums + "-dash\n", "-dash: OK\n"},
        {"--raw", sums + "--raw\n", "--raw: OK\n"},
        {" two  spaces ", sums + " two  spaces \n", " two  spaces : OK\n"},
    };
    for (const Case &c : cases) {
        writeFile(c.name, abcd);
        const ToolRun sum = runHere("-- " + shellQuoted(c.name));
        EXPECT_EQ(sum.status, 0) << c.name;
        ASSERT_EQ(sum.out, c.sumLine) << c.name;
        std::ofstream(dir + "/names", std::ios::binary) << sum.out;
        const ToolRun check = runHere("-c names");
        EXPECT_EQ(check.status, 0) << c.name << ": " << check.err;
        EXPECT_EQ(check.out, c.verdict) << c.name;
        // -z writes the name as it is.
        const ToolRun zero = runHere("-z -- " + shellQuoted(c.name));
        EXPECT_EQ(zero.out, sums + c.name + std::string(1, '\0')) << c.name;
    }
    // A list in CRLF form, escaped and plain, and an escaped line whose
    // name needs no escape.
    std::ofstream(dir + "/names", std::ios::binary)
        << "\\" + sums + "cr\\r\r\n" + sums + "tab\there\r\n\\" + sums + "-dash\n";
    const ToolRun crlf = runHere("-c names");
    EXPECT_EQ(crlf.status, 0) << crlf.err;
    EXPECT_EQ(crlf.out, "\\cr\\r: OK\ntab\there: OK\n-dash: OK\n");
    // An escape other than \\, \n and \r is no sum line.
    std::ofstream(dir + "/names", std::ios::binary) << "\\" + sums + "tab\\there\n";
    EXPECT_EQ(runHere("-c names").status, 1);
}

// -z ends each sum line with NUL, several files one after another.
TEST_F(Sealsum, ZeroTerminatedLines) {
    const std::string a = writeFile("a", abcd);
    const std::string b = writeFile("b\nc", {0x64, 0x63, 0x62, 0x61});
    const ToolRun r = run("--zero " + shellQuoted(a) + " " + shellQuoted(b));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "b2ef92da  b2 ef 92 da  " + a + std::string(1, '\0') +
                         "ed82cd11  ed 82 cd 11  " + b + std::string(1, '\0'));
}

TEST_F(Check, MalformedListsAndMissingLists) {
    writeList("garbage\n");
    const ToolRun malformed = run("--check '" + list + "'");
    EXPECT_EQ(malformed.status, 1);
    EXPECT_EQ(malformed.out, "");
    EXPECT_NE(malformed.err.find("no properly formatted lines"), std::string::npos)
        << malformed.err;
    const ToolRun missing = run("--check '" + dir + "/nolist'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "sealsum: " + dir + "/nolist: cannot open: No such file or directory\n");
}

// The same through the whole tool: an error and no line when summing, FAILED
// with the reason under --check, on every thread count.
TEST_F(Sealsum, AChangedFileFailsPlainAndUnderCheck) {
    const std::vector<std::uint8_t> bytes = randomBytes(32 * 4096, 21);
    const std::string path = dir + "/changing";
    const std::string list = dir + "/list";
    const std::string sums =
        line(checksum::crcFinish(reference(0xFFFFFFFFU, bytes.data(), bytes.size())), path);
    std::ofstream(list) << sums;
    const std::string reason = "sealsum: " + path + ": changed while being read\n";
    for (const std::string &change : test_tools::fileChanges()) {
        for (int jobs = 1; jobs <= 16; ++jobs) {
            for (const bool check : {false, true}) {
                writeFile("changing", bytes);
                ASSERT_TRUE(test_tools::ageFile(path));
                const std::string arguments =
                    shellQuoted(change) + " " + shellQuoted(path) + " -j " + std::to_string(jobs) +
                    (check ? " -c " + shellQuoted(list) : " " + shellQuoted(path));
                const ToolRun r = run(arguments, "/dev/null", SEAM_PATH);
                const std::string what = change + " -j " + std::to_string(jobs);
                EXPECT_EQ(r.status, 1) << what;
                if (check) {
                    EXPECT_EQ(r.out, path + ": FAILED\n") << what;
                    EXPECT_EQ(r.err, reason + "sealsum: WARNING: 1 listed file could not be read\n")
                        << what;
                } else {
                    EXPECT_EQ(r.out, "") << what;
                    EXPECT_EQ(r.err, reason) << what;
                }
            }
        }
    }
    // Unchanged, the list is right.
    writeFile("changing", bytes);
    EXPECT_EQ(run("-c " + shellQuoted(list)).out, path + ": OK\n");
}

// The whole tool in a child process with seams, the list given as a file
// or through a pipe on standard input.
// With given, that argument array is passed instead, and the child fails
// with status 9 unless it is unchanged afterwards.
ToolRun runWithSeams(const std::string &dir, std::vector<std::string> arguments,
                     const sealsum::ToolSeams &seams, const std::string &piped = "",
                     std::vector<char *> *given = nullptr) {
    const std::string outPath = dir + "/seam-out";
    const std::string errPath = dir + "/seam-err";
    int input[2];
    EXPECT_EQ(pipe(input), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(input[1]);
        dup2(input[0], STDIN_FILENO);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char *> argv;
        for (std::string &argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (given != nullptr) {
            argv = *given;
        }
        const std::vector<char *> before = argv;
        const int status =
            sealsum::runSealsum(static_cast<int>(argv.size() - 1), argv.data(), seams);
        std::fflush(nullptr);
        _exit(argv == before ? status : 9);
    }
    close(input[0]);
    EXPECT_EQ(write(input[1], piped.data(), piped.size()), static_cast<ssize_t>(piped.size()));
    close(input[1]);
    int status = 0;
    waitpid(child, &status, 0);
    ToolRun result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", ""};
    std::stringstream out;
    out << std::ifstream(outPath).rdbuf();
    result.out = out.str();
    std::stringstream err;
    err << std::ifstream(errPath).rdbuf();
    result.err = err.str();
    return result;
}

// The caller's arguments stay as they were, although getopt reorders the
// ones it scans (here the options after the file), and a run with no
// arguments at all, not even a name, reads standard input.
TEST_F(Sealsum, ArgumentsAreLeftAsTheyWere) {
    const std::string file = writeFile("file", abcd);
    std::string words[] = {"/elsewhere/tool", file, "-j", "2", "--init", "12345678"};
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const ToolRun r = runWithSeams(dir, {}, {}, "", &argv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, line(0xE27DEAF7U, file));
    EXPECT_EQ(r.err, "");
    const ToolRun none = runWithSeams(dir, {}, {}, "dcba");
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, line(0xED82CD11U, "-"));
}

// A line longer than the list's buffer may grow is reported with its number
// and skipped; the lines around it are checked, and the check fails.
TEST_F(Check, ALineBeyondTheBufferLimitIsSkipped) {
    const std::string wide = "b2ef92da  b2 ef 92 da  " + std::string(10000, 'w') + "\n";
    const std::string text = line(0xB2EF92DAU, first) + wide + line(0xED82CD11U, second) + wide;
    writeList(text);
    sealsum::ToolSeams seams;
    seams.listBufferLimit = 4096;
    const std::string ok = first + ": OK\n" + second + ": OK\n";
    auto held = [](const std::string &name) {
        return "sealsum: " + name + ": line 2: cannot be held in memory\nsealsum: " + name +
               ": line 4: cannot be held in memory\n";
    };
    const std::string warning = "sealsum: WARNING: 2 lines could not be held in memory\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string piped;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"sealsum", "-c", list}, "", ok, held(list) + warning},
        {{"sealsum", "-c"}, text, ok, held("-") + warning},
        {{"sealsum", "-c", "--status", list}, "", "", held(list)},
        {{"sealsum", "-c", "--quiet", "-"}, text, "", held("-") + warning},
    };
    for (const Case &c : cases) {
        const ToolRun r = runWithSeams(dir, c.arguments, seams, c.piped);
        EXPECT_EQ(r.status, 1) << c.arguments.size();
        EXPECT_EQ(r.out, c.out) << c.arguments.size();
        EXPECT_EQ(r.err, c.err) << c.arguments.size();
    }
    // A list of that one line only holds no line to check.
    writeList(wide);
    const ToolRun alone = runWithSeams(dir, {"sealsum", "-c", list}, seams);
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.err, "sealsum: " + list + ": line 1: cannot be held in memory\n" +
                             "sealsum: WARNING: 1 line could not be held in memory\n");
}

#ifndef SEALSUM_SANITIZED
// Under ulimit -v, a list line larger than the address space left is a
// clean error for that line, from a file and from a pipe, never an abort.
TEST_F(Check, ALineLargerThanMemoryUnderAnAddressSpaceLimit) {
    SKIP_WHEN_EMULATED("an address-space limit binds the emulator, not the program");
    {
        std::ofstream text(list, std::ios::binary);
        text << "b2ef92da  b2 ef 92 da  " << std::string(64U << 20, 'n') << "\n"
             << line(0xB2EF92DAU, first);
    }
    const std::string tool = shellQuoted(SEALSUM_PATH);
    const std::string quoted = shellQuoted(list);
    struct Case {
        std::string command;
        std::string name;
    };
    const Case cases[] = {
        {tool + " -c " + quoted, list},
        {"cat " + quoted + " | " + tool + " -c", "-"},
    };
    for (const Case &c : cases) {
        const ToolRun r = shell("ulimit -v 50000 && " + c.command);
        EXPECT_EQ(r.status, 1) << c.command;
        EXPECT_EQ(r.out, first + ": OK\n") << c.command;
        EXPECT_EQ(r.err, "sealsum: " + c.name + ": line 1: cannot be held in memory\n" +
                             "sealsum: WARNING: 1 line could not be held in memory\n")
            << c.command;
    }
}

// The tool under ulimit -v, as a user would meet it.
TEST_F(Sealsum, SumsUnderAnAddressSpaceLimit) {
    SKIP_WHEN_EMULATED("an address-space limit binds the emulator, not the program");
    const std::vector<std::uint8_t> bytes = randomBytes(200U << 20, 23);
    const std::string path = writeFile("big", bytes);
    const std::string expected =
        line(checksum::crcFinish(reference(0xFFFFFFFFU, bytes.data(), bytes.size())), path);
    for (const std::string jobs : {"1", "4", "16"}) {
        for (const std::string kib : {"20000", "100000"}) {
            const ToolRun r = shell("ulimit -v " + kib + " && " + shellQuoted(SEALSUM_PATH) +
                                    " -j " + jobs + " " + shellQuoted(path) + " </dev/null");
            EXPECT_EQ(r.status, 0) << "-j " << jobs << " ulimit -v " << kib << ": " << r.err;
            EXPECT_EQ(r.out, expected) << "-j " << jobs << " ulimit -v " << kib;
        }
    }
}
#endif

} // namespace
