// Runs the sealsum binary on files made here and checks what it prints.
#include "crc_engine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One shell word holding text exactly; the build tree's path may hold quotes.
std::string shellQuoted(const std::string &text) {
    // Inside single quotes the shell takes every character literally except the quote itself, so
    // that one closes the word, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

struct ToolRun {
    // The exit code, or -1 when the command did not end by a normal exit, for example when a
    // signal killed it.
    int status;
    std::string out;
    std::string err;
};

// Gives each test a new directory, so tests may use the same file names without meeting each
// other's files.
class Sealsum : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/sealsum_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // dir is still empty if mkdtemp failed. GoogleTest calls TearDown even then, and the
        // command must not run without a directory.
        if (!dir.empty()) {
            const std::string command = "rm -rf '" + dir + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
    }

    // Writing a name again replaces the old content, which lets KnownVectors use one path for all
    // its cases. The path comes back ready for run, but without quotes.
    std::string writeFile(const std::string &name, const std::vector<std::uint8_t> &bytes) {
        const std::string path = dir + "/" + name;
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // arguments are pasted into a shell command line; the tests only use
    // paths under their own directory.
    ToolRun run(const std::string &arguments, const std::string &input = "/dev/null") {
        const std::string errPath = dir + "/stderr.txt";
        // Standard error goes to a file because popen's pipe carries standard output alone. Input
        // defaults to /dev/null, so a run that reads standard input meets its end at once instead
        // of waiting on a terminal.
        const std::string command =
            shellQuoted(SEALSUM_PATH) + " " + arguments + " <'" + input + "' 2>'" + errPath + "'";
        ToolRun result{};
        std::FILE *pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            // The ASSERT macros return without a value and so cannot be used in this function.
            // ADD_FAILURE marks the test failed, although the result returned here has status 0.
            ADD_FAILURE() << "cannot start " << command;
            return result;
        }
        char chunk[4096];
        std::size_t got;
        // Reads up to end of file before pclose, so the tool can't block on a full pipe while this
        // side waits for it. Appending by length keeps NUL bytes in the output.
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) != 0) {
            result.out.append(chunk, got);
        }
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Read only after pclose, when the command has ended and its messages are all in the file.
        std::ifstream err(errPath);
        std::stringstream text;
        text << err.rdbuf();
        result.err = text.str();
        return result;
    }

    std::string dir;
};

// The line expected for a name that needs no escaping: 0xB2EF92DA and x give "b2ef92da  b2 ef 92
// da  x". The part before the name is always 23 characters, so the buffer is large enough, and the
// name is added outside it and may have any length.
std::string line(std::uint32_t value, const std::string &name) {
    char text[64];
    std::snprintf(
        text, sizeof text, "%08lx  %02x %02x %02x %02x  ", static_cast<unsigned long>(value),
        static_cast<unsigned>(value >> 24), static_cast<unsigned>((value >> 16) & 0xFFU),
        static_cast<unsigned>((value >> 8) & 0xFFU), static_cast<unsigned>(value & 0xFFU));
    return text + name + "\n";
}

const std::vector<std::uint8_t> abcd = {0x61, 0x62, 0x63, 0x64};

TEST_F(Sealsum, KnownVectors) {
    struct Case {
        std::vector<std::uint8_t> memory;
        std::string options;
        std::string expected;
    };
    // The second and third inputs are "abcd" and "12345678" with each four-byte word reversed, and
    // they give the ordinary CRC-32 of those texts. A --raw value is the complement of the normal
    // one: b2ef92da against 4d106d25. Empty input returns the start value, complemented unless
    // --raw is given, so all ones become 00000000.
    const std::vector<Case> cases = {
        {abcd, "", "b2ef92da  b2 ef 92 da"},
        {{0x64, 0x63, 0x62, 0x61}, "", "ed82cd11  ed 82 cd 11"},
        {{0x34, 0x33, 0x32, 0x31, 0x38, 0x37, 0x36, 0x35}, "", "9ae0daaf  9a e0 da af"},
        {abcd, "--init 0", "6c54b239  6c 54 b2 39"},
        {abcd, "--init 0x12345678", "e27deaf7  e2 7d ea f7"},
        {abcd, "--init=12345678", "e27deaf7  e2 7d ea f7"},
        {{0, 0, 0, 0}, "", "2144df1c  21 44 df 1c"},
        {abcd, "--raw", "4d106d25  4d 10 6d 25"},
        {{0, 0, 0, 0}, "--raw", "debb20e3  de bb 20 e3"},
        {{}, "", "00000000  00 00 00 00"},
        {{}, "--raw --init ABCDEF01", "abcdef01  ab cd ef 01"},
    };
    for (const auto &c : cases) {
        const std::string path = writeFile("vector", c.memory);
        const ToolRun r = run(c.options + " '" + path + "'");
        EXPECT_EQ(r.status, 0) << c.options;
        EXPECT_EQ(r.out, c.expected + "  " + path + "\n") << c.options;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Sealsum, RawResultContinuesAcrossParts) {
    const std::string first = writeFile("first", {0x61, 0x62, 0x63, 0x64});
    const std::string second = writeFile("second", {0x65, 0x66, 0x67, 0x68});
    const ToolRun part = run("--raw '" + first + "'");
    ASSERT_EQ(part.status, 0);
    // The first eight characters of a line are the value in hex, a form --init takes without 0x.
    const std::string reg = part.out.substr(0, 8);
    EXPECT_EQ(reg, "4d106d25");
    // Chaining works because --raw leaves out the final complement, so the value printed for the
    // first part is the register the second part must start from.
    const ToolRun rest = run("--raw --init " + reg + " '" + second + "'");
    EXPECT_EQ(rest.out.substr(0, 8), "283973bc");
}

TEST_F(Sealsum, StandardInput) {
    const std::string path = writeFile("input", abcd);
    // No argument and a lone - must both read standard input, and both print - as the name.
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
    // The good file stands before and after the bad ones, so its two lines show that the run went
    // on past both failures and that a repeated name is summed again.
    const ToolRun r = run("'" + good + "' '" + odd + "' '" + missing + "' '" + good + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, line(0xB2EF92DAU, good) + line(0xB2EF92DAU, good));
    EXPECT_NE(r.err.find(odd + ": length 5 bytes is not a multiple of four"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(missing + ": cannot open"), std::string::npos) << r.err;
    EXPECT_EQ(run("'" + dir + "'").status, 1) << "a directory is not a readable file";
}

TEST_F(Sealsum, UsageErrors) {
    // In turn: a missing value, a value that is not hex, nine digits where 32 bits hold eight, and
    // an unknown option. Status 2 sets these apart from the 1 given for bad files.
    for (const std::string arguments : {"--init", "--init xyz", "--init 123456789", "--bogus"}) {
        const ToolRun r = run(arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_EQ(r.out, "") << arguments;
        EXPECT_NE(r.err, "") << arguments;
    }
    const ToolRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (const char *word : {"--init", "--raw", "--help", "multiple of four", "standard input"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
}

// Several buffers' worth with an odd tail, so the stream is fed in chunks.
TEST_F(Sealsum, AgreesWithTheEngineOnALargeFile) {
    // 5 MiB and 12 bytes is 5242892, a multiple of four as the tool requires but not of eight, so
    // larger power-of-two buffers end partly filled.
    const std::size_t size = (5U << 20) + 12U;
    std::vector<std::uint8_t> bytes(size);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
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

// Past 4 GiB a 32-bit length would wrap; a sparse file costs no disk.
TEST_F(Sealsum, FileLargerThanFourGiB) {
    // 4294967304 bytes; cut to 32 bits, the length would be 8.
    const std::uint64_t size = (std::uint64_t{1} << 32) + 8U;
    const std::string path = dir + "/huge";
    // truncate extends the empty file with a hole that reads as zeros, which is why the expected
    // sum below is made from a zero buffer.
    if (truncate(writeFile("huge", {}).c_str(), static_cast<off_t>(size)) != 0) {
        GTEST_SKIP() << "cannot make a sparse file here";
    }
    const std::vector<std::uint8_t> zeros(1U << 20);
    std::uint32_t reg = 0xFFFFFFFFU;
    for (std::uint64_t done = 0; done < size;) {
        // 4096 pieces of 1 MiB and a last one of 8 bytes, each a whole number of words, with reg
        // carried from one to the next.
        const std::uint64_t piece = std::min<std::uint64_t>(zeros.size(), size - done);
        reg = checksum::crcFoldWordOrder(reg, zeros.data(), static_cast<std::uint32_t>(piece));
        done += piece;
    }
    EXPECT_EQ(run("'" + path + "'").out, line(checksum::crcFinish(reg), path));

    // One byte more must be refused with the full 64-bit length.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size + 1)), 0);
    // 4294967305 leaves a remainder of 1 when divided by four; a length cut to 32 bits would be
    // reported as 9.
    const ToolRun odd = run("'" + path + "'");
    EXPECT_EQ(odd.status, 1);
    EXPECT_NE(odd.err.find("length 4294967305 bytes"), std::string::npos) << odd.err;
}

} // namespace
