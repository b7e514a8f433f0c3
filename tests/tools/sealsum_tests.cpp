// Runs the sealsum binary on files made here and checks what it prints, and
// drives its piecewise fold directly with pieces small enough to put a
// boundary anywhere.
#include "crc_engine.h"
#include "sealsum_core.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One shell word holding text exactly; the build tree's path may hold quotes.
std::string shellQuoted(const std::string &text) {
    std::string quoted = "'";
    for (const char c : text) {
        // A quote cannot be escaped inside single quotes, so each one closes the word, adds an
        // escaped quote and opens it again: a'b becomes 'a'\''b'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// What one run left behind: its exit status, and everything it wrote to standard output and to
// standard error, kept apart.
struct ToolRun {
    // The exit code, or -1 when the command did not exit normally. No test expects -1, so such an
    // end shows up as a failure.
    int status;
    std::string out;
    std::string err;
};

// Gives each test a fresh directory, which holds its input files and the captured standard error
// and is removed afterwards.
class Sealsum : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/sealsum_test.XXXXXX";
        // mkdtemp writes the chosen name over the X's, so pattern has to be a writable array. If
        // it fails, the assertion leaves SetUp with dir still empty.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // TearDown runs even after a failed SetUp; an empty dir means there is nothing to remove.
        if (!dir.empty()) {
            const std::string command = "rm -rf '" + dir + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
    }

    // Replaces a file of the same name, so a loop can reuse one name. The stream closes on return,
    // which puts the bytes in the file before the tool is started on it. No bytes gives an empty
    // file.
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
        // popen passes on standard output only, so standard error goes through a file. Every run
        // truncates it, and the text is therefore that of the latest run alone.
        const std::string errPath = dir + "/stderr.txt";
        const std::string command =
            shellQuoted(SEALSUM_PATH) + " " + arguments + " <'" + input + "' 2>'" + errPath + "'";
        ToolRun result{};
        std::FILE *pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            ADD_FAILURE() << "cannot start " << command;
            return result;
        }
        char chunk[4096];
        std::size_t got;
        // Read to the end before pclose, so that the tool can finish writing however much it
        // prints. Appending with a length keeps bytes of any value.
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) != 0) {
            result.out.append(chunk, got);
        }
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Read only after pclose has waited for the command, when the file is complete.
        std::ifstream err(errPath);
        std::stringstream text;
        text << err.rdbuf();
        result.err = text.str();
        return result;
    }

    std::string dir;
};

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
    // Each group of four is taken last byte first: 64 63 62 61 gives ed82cd11, the ordinary CRC-32
    // of "abcd". --raw leaves out the final inversion, so 4d106d25 is b2ef92da with every bit
    // flipped. --init is hexadecimal with or without 0x. With no input the starting register comes
    // straight through: FFFFFFFF inverted is 0, and with --raw the value of --init is printed as
    // it is.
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

// Only the raw register can be carried on. The finished sum has been inverted, and passing that to
// --init would start the second part from the wrong state.
TEST_F(Sealsum, RawResultContinuesAcrossParts) {
    const std::string first = writeFile("first", {0x61, 0x62, 0x63, 0x64});
    const std::string second = writeFile("second", {0x65, 0x66, 0x67, 0x68});
    const ToolRun part = run("--raw '" + first + "'");
    ASSERT_EQ(part.status, 0);
    // The first eight characters of the line are the value in hex, the form that --init reads.
    const std::string reg = part.out.substr(0, 8);
    EXPECT_EQ(reg, "4d106d25");
    const ToolRun rest = run("--raw --init " + reg + " '" + second + "'");
    EXPECT_EQ(rest.out.substr(0, 8), "283973bc");
}

TEST_F(Sealsum, StandardInput) {
    const std::string path = writeFile("input", abcd);
    // No operand and a lone "-" both mean standard input, and both print "-" as the name.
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
    // The good file stands on both sides of the bad ones, so its second line proves that the tool
    // went on after the failures. One bad file is enough to make the status 1.
    const ToolRun r = run("'" + good + "' '" + odd + "' '" + missing + "' '" + good + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, line(0xB2EF92DAU, good) + line(0xB2EF92DAU, good));
    EXPECT_NE(r.err.find(odd + ": length 5 bytes is not a multiple of four"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(missing + ": cannot open"), std::string::npos) << r.err;
    EXPECT_EQ(run("'" + dir + "'").status, 1) << "a directory is not a readable file";
}

TEST_F(Sealsum, UsageErrors) {
    // A missing value, one that is not hex, nine digits where 32 bits hold eight, and an unknown
    // option. Each must end with status 2, which sets it apart from the 1 of an unreadable file,
    // and must print nothing that could pass for a sum.
    for (const std::string arguments : {"--init", "--init xyz", "--init 123456789", "--bogus"}) {
        const ToolRun r = run(arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_EQ(r.out, "") << arguments;
        EXPECT_NE(r.err, "") << arguments;
    }
    const ToolRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (const char *word : {"--init", "--raw", "--help", "multiple of four", "standard input",
                             "--check", "--jobs", "--progress", "NAME: OK"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
}

// The release number comes from the one file that names it.
TEST_F(Sealsum, VersionIsTheRelease) {
    // VERSION_FILE is set by the build. getline drops the line end, so the expected text adds its
    // own.
    std::ifstream file(VERSION_FILE);
    std::string release;
    ASSERT_TRUE(std::getline(file, release));
    const ToolRun r = run("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "sealsum " + release + "\n");
    EXPECT_EQ(r.err, "");
}

// Several buffers' worth with an odd tail, so the stream is fed in chunks.
TEST_F(Sealsum, AgreesWithTheEngineOnALargeFile) {
    // 5 MiB + 12 is 5242892 bytes: still a multiple of four, which the tool insists on, but not a
    // round number of any large buffer. The fixed seed makes the file the same in every run.
    const std::size_t size = (5U << 20) + 12U;
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 rng(9);
    for (auto &b : bytes) {
        b = static_cast<std::uint8_t>(rng());
    }
    const std::string path = writeFile("large", bytes);
    // The engine takes a 32-bit length, so this comparison works only below 4 GiB. crcFinish turns
    // the register into the value printed without --raw.
    const std::uint32_t expected = checksum::crcFinish(checksum::crcFoldWordOrder(
        0x01234567U, bytes.data(), static_cast<std::uint32_t>(size), nullptr));
    // The same bytes by name and as standard input; only the printed name may differ.
    EXPECT_EQ(run("--init 01234567 '" + path + "'").out, line(expected, path));
    EXPECT_EQ(run("--init 01234567", path).out, line(expected, "-"));
}

// Past 4 GiB a 32-bit length would wrap; a sparse file costs no disk. Its
// bytes are all zero, so word order changes nothing and zlib's standard
// CRC-32, doubled up with its own combination, is an independent answer.
TEST_F(Sealsum, FileLargerThanFourGiB) {
    // 4294967304 bytes. Its low 32 bits are just 8, so a length cut to 32 bits would sum eight
    // zeros and give a different answer.
    const std::uint64_t size = (std::uint64_t{1} << 32) + 8U;
    const std::string path = dir + "/huge";
    // truncate extends the empty file without writing data. A file system that cannot do so skips
    // the test and does not fail it.
    if (truncate(writeFile("huge", {}).c_str(), static_cast<off_t>(size)) != 0) {
        GTEST_SKIP() << "cannot make a sparse file here";
    }
    const std::vector<Bytef> zeros(1U << 20);
    uLong crc = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
    // crc covers length zero bytes at the top of each pass, and joining it to itself covers twice
    // as many. Twelve passes take it from 2^20 to 2^32 bytes. The third argument is the length of
    // the second block, here equal to the first.
    for (z_off_t length = static_cast<z_off_t>(zeros.size()); length < (z_off_t{1} << 32);
         length *= 2) {
        crc = crc32_combine(crc, crc, length);
    }
    // The last eight bytes, beyond the 4 GiB reached by doubling.
    crc = crc32_combine(crc, crc32(0, zeros.data(), 8), 8);
    EXPECT_EQ(run("'" + path + "'").out, line(static_cast<std::uint32_t>(crc), path));

    // One byte more must be refused with the full 64-bit length.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size + 1)), 0);
    const ToolRun odd = run("'" + path + "'");
    EXPECT_EQ(odd.status, 1);
    EXPECT_NE(odd.err.find("length 4294967305 bytes"), std::string::npos) << odd.err;
}

// The same size and seed always give the same bytes, so a test may call this twice instead of
// keeping a copy.
std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 rng(seed);
    for (auto &b : bytes) {
        b = static_cast<std::uint8_t>(rng());
    }
    return bytes;
}

// Returns the register before crcFinish. Compare it directly with foldMapped and foldStream, but
// finish it before comparing with a printed sum. count is narrowed to 32 bits, so it must stay
// below 4 GiB.
std::uint32_t reference(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    return checksum::crcFoldWordOrder(reg, data, static_cast<std::uint32_t>(count));
}

// The tool splits at 4 MiB for files this size, whatever -j is.
TEST_F(Sealsum, SameResultForEveryThreadCount) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    const std::vector<std::uint8_t> bytes = randomBytes(12 * mib + 8, 11);
    // One word short of a boundary, exactly on it and one word past it, where the last piece is a
    // single word. The largest size makes three full pieces and one of 8 bytes.
    for (const std::size_t size :
         {4 * mib - 4, 4 * mib, 4 * mib + 4, 8 * mib - 4, 8 * mib + 4, 12 * mib + 8}) {
        const std::string path =
            writeFile("piece", std::vector<std::uint8_t>(bytes.data(), bytes.data() + size));
        const std::string expected =
            line(checksum::crcFinish(reference(0xFFFFFFFFU, bytes.data(), size)), path);
        // Goes well past the four pieces of the largest size, so some runs ask for more threads
        // than there are pieces.
        for (int jobs = 1; jobs <= 16; ++jobs) {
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
    // The sum of everything after the first 8 bytes, for the case where another program has
    // already read those.
    const std::uint32_t tail =
        checksum::crcFinish(reference(0xFFFFFFFFU, bytes.data() + 8, bytes.size() - 8));
    struct Case {
        std::string command;
        std::uint32_t expected;
    };
    const std::string tool = shellQuoted(SEALSUM_PATH);
    const std::string input = shellQuoted(path);
    // In the last case dd and the tool share one open file, and so one offset: dd takes two blocks
    // of 4 bytes and the tool has to start at byte 8. Summing the whole file there would give the
    // value of the first case.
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
        // The status of a pipeline is that of its last command, which in the cat case is the tool.
        EXPECT_EQ(pclose(pipe), 0) << c.command;
        EXPECT_EQ(std::string(text, got), line(c.expected, "-")) << c.command;
    }
}

TEST_F(Sealsum, JobsOption) {
    const std::string path = writeFile("jobs", abcd);
    // The short and long forms, with the value attached or separate, and the largest count
    // accepted. A file of one word must give the same sum even when 1024 threads are asked for.
    for (const std::string jobs : {"-j 3", "-j3", "--jobs 3", "--jobs=3", "-j 1024"}) {
        const ToolRun r = run(jobs + " '" + path + "'");
        EXPECT_EQ(r.status, 0) << jobs;
        EXPECT_EQ(r.out, line(0xB2EF92DAU, path)) << jobs;
    }
    // Zero and 1025 lie just outside the range of 1 to 1024. After the bare -j comes the path,
    // which then stands where the number should be.
    for (const std::string jobs : {"-j", "-j 0", "-j x", "-j 1025", "--jobs=", "-j -1"}) {
        const ToolRun r = run(jobs + " '" + path + "'");
        EXPECT_EQ(r.status, 2) << jobs;
        EXPECT_EQ(r.out, "") << jobs;
        // The message uses the long name even when the short option was given.
        EXPECT_NE(r.err.find("--jobs"), std::string::npos) << jobs << ": " << r.err;
    }
}

// Adds two files with known sums, b2ef92da for first and ed82cd11 for second, and a path for the
// list, which each test writes itself.
class Check : public Sealsum {
  protected:
    void SetUp() override {
        // Has to come first: the files below go into the directory it makes.
        Sealsum::SetUp();
        first = writeFile("first", abcd);
        second = writeFile("second", {0x64, 0x63, 0x62, 0x61});
        list = dir + "/sums";
    }
    // The temporary stream closes at the end of the statement, so the list is complete before the
    // tool reads it. Each call replaces the previous list.
    void writeList(const std::string &text) { std::ofstream(list, std::ios::binary) << text; }
    std::string first, second, list;
};

TEST_F(Check, AllGood) {
    const ToolRun sums = run("'" + first + "' '" + second + "'");
    ASSERT_EQ(sums.status, 0);
    // The tool's own output is the list, unedited, so this fails if printing and checking ever
    // disagree on the format.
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
    // The value for second is the sum of first's bytes under another --init, so it cannot match.
    // One pass and one failure show that --raw is applied to the comparison and does not just let
    // everything through.
    writeList(line(0x4D106D25U, first) + line(0xE27DEAF7U, second));
    EXPECT_EQ(run("--raw --check '" + list + "'").out, first + ": OK\n" + second + ": FAILED\n");
    writeList(line(0xE27DEAF7U, first));
    EXPECT_EQ(run("--init 12345678 --check '" + list + "'").out, first + ": OK\n");
    // The same list without --init must fail, as the sum depends on the starting value.
    EXPECT_EQ(run("--check '" + list + "'").status, 1);
}

TEST_F(Check, FailuresAreCountedAndReported) {
    const std::string missing = dir + "/missing";
    const std::string odd = writeFile("odd", {1, 2, 3});
    // The counts expected below follow from these lines: 3, 5 and 7 are malformed, missing and odd
    // cannot be summed, and second is the one true mismatch. A malformed line names no file to
    // judge, so it yields a message but no line on standard output.
    writeList(line(0xB2EF92DAU, first) +                 // line 1: good
              line(0xB2EF92DAU, second) +                // line 2: changed
              "not a checksum line\n" +                  // line 3
              line(0xB2EF92DAU, missing) +               // line 4: cannot be read
              "b2ef92da  b2 ef 92 db  " + first + "\n" + // line 5: bytes disagree
              line(0xB2EF92DAU, odd) +                   // line 6: no checksum
              "\n");                                     // line 7: empty
    const ToolRun r = run("--check '" + list + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, first + ": OK\n" + second + ": FAILED\n" + missing + ": FAILED\n" + odd +
                         ": FAILED\n");
    // Each malformed line is reported by its number in the list, and the totals come in addition.
    // The wording follows the count, as in "1 computed checksum" against "3 lines".
    for (const std::string &message : std::vector<std::string>{
             list + ": line 3: improperly formatted", list + ": line 5: improperly formatted",
             list + ": line 7: improperly formatted", missing + ": cannot open",
             odd + ": length 3 bytes is not a multiple of four",
             "WARNING: 3 lines are improperly formatted",
             "WARNING: 2 listed files could not be read",
             "WARNING: 1 computed checksum did NOT match"}) {
        EXPECT_NE(r.err.find(message), std::string::npos) << message << "\n" << r.err;
    }
}

// A list with no usable line is a failure in itself; otherwise a check that compared nothing would
// look like success. A list that cannot be opened gives the same status.
TEST_F(Check, MalformedListsAndMissingLists) {
    writeList("garbage\n");
    const ToolRun malformed = run("--check '" + list + "'");
    EXPECT_EQ(malformed.status, 1);
    EXPECT_EQ(malformed.out, "");
    EXPECT_NE(malformed.err.find("no properly formatted lines"), std::string::npos)
        << malformed.err;
    const ToolRun missing = run("--check '" + dir + "/nolist'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nolist: cannot open"), std::string::npos) << missing.err;
}

// The display goes to standard error only when that is a terminal.
TEST_F(Sealsum, ProgressOnlyOnATerminal) {
    const std::string path = writeFile("progress", randomBytes(1U << 20, 13));
    // The temporary vector lives until the end of this full statement, so data() stays valid while
    // reference reads it.
    const std::string expected = line(
        checksum::crcFinish(reference(0xFFFFFFFFU, randomBytes(1U << 20, 13).data(), 1U << 20)),
        path);
    // run sends standard error to a file, so even an explicit --progress must stay silent here.
    const ToolRun plain = run("--progress '" + path + "'");
    EXPECT_EQ(plain.out, expected);
    EXPECT_EQ(plain.err, "");

    // Under a pseudo-terminal: everything the terminal shows, and stdout apart.
    for (const bool asked : {true, false}) {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process. The other side can be opened only after grantpt and unlockpt.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        // Copied at once, since ptsname may return a buffer that a later call overwrites.
        const std::string slaveName = ptsname(master);
        // Standard output gets a pipe of its own, so the result line cannot mix with what the
        // terminal shows.
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
            dup2(slave, STDERR_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(master);
            close(out[0]);
            // The "--" fills the place of the option when progress is not asked for, so both runs
            // have the same argument layout.
            execl(SEALSUM_PATH, "sealsum", asked ? "--progress" : "--", path.c_str(),
                  static_cast<char *>(nullptr));
            // Reached only if execl fails. _exit ends the child without running the test program's
            // exit handlers or flushing its copied buffers, and the parent sees 127 as a failure.
            _exit(127);
        }
        // The parent's copy of the write end must go, or the read loop below would never see the
        // end of the output.
        close(out[1]);
        std::string result;
        char chunk[4096];
        ssize_t got;
        while ((got = read(out[0], chunk, sizeof chunk)) > 0) {
            result.append(chunk, static_cast<std::size_t>(got));
        }
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        std::string shown;
        pollfd ready{master, POLLIN, 0};
        // The child has been waited for, so all it wrote is already there and a zero timeout is
        // enough. The loop stops when nothing is ready, or when read fails because the other side
        // is closed.
        while (poll(&ready, 1, 0) > 0 && (got = read(master, chunk, sizeof chunk)) > 0) {
            shown.append(chunk, static_cast<std::size_t>(got));
        }
        close(master);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(result, expected);
        if (asked) {
            EXPECT_NE(shown.find(path + "  "), std::string::npos) << shown;
            EXPECT_NE(shown.find("of 1.0 MiB"), std::string::npos) << shown;
            // Erased at the end, so the result line starts clean.
            EXPECT_NE(shown.find("\r\033[K"), std::string::npos) << shown;
        } else {
            EXPECT_EQ(shown, "") << "a small file shows no progress unless asked";
        }
    }
}

// The piecewise fold itself, with one-page pieces so that every boundary
// case fits in a few pages.
class MappedFold : public Sealsum {
  protected:
    // The caller owns the descriptor and closes it; the file itself goes with the fixture's
    // directory.
    int openFile(const std::vector<std::uint8_t> &bytes) {
        const int fd = open(writeFile("mapped", bytes).c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        return fd;
    }
};

TEST_F(MappedFold, EveryPieceBoundaryAndThreadCount) {
    const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    // Five pages are exactly enough: the longest case is four pages + 4 bytes, and from the last
    // start, page - 4, it ends at 5 * page.
    const std::vector<std::uint8_t> bytes = randomBytes(static_cast<std::size_t>(5 * page), 14);
    const int fd = openFile(bytes);
    for (std::uint64_t pieces = 1; pieces <= 4; ++pieces) {
        for (const std::uint64_t size : {pieces * page - 4, pieces * page, pieces * page + 4}) {
            // The start of the file, a place inside the first page, and its last word, after which
            // the range crosses into the next page at once.
            for (const std::uint64_t start : {std::uint64_t{0}, std::uint64_t{12}, page - 4}) {
                if (start + size > bytes.size()) {
                    continue;
                }
                const std::uint32_t expected =
                    reference(0x89ABCDEFU, bytes.data() + start, static_cast<std::size_t>(size));
                // With at most five pages to fold, the higher counts leave threads without a
                // piece, which must not change the result.
                for (unsigned threads = 1; threads <= 16; ++threads) {
                    const sealsum::FoldPlan plan{threads, page};
                    ASSERT_EQ(sealsum::foldMapped(fd, start, size, 0x89ABCDEFU, plan, nullptr),
                              expected)
                        << "size " << size << " start " << start << " threads " << threads;
                }
            }
        }
    }
    close(fd);
}

// More pieces than the fold takes at a time: the rounds join in order too.
TEST_F(MappedFold, ManyRoundsOfPieces) {
    // In pieces of 4096 bytes this is 1024 + 1 full pieces and a last one of 8 bytes, 1026 in all.
    // Seven threads do not divide that evenly.
    const std::vector<std::uint8_t> bytes = randomBytes((4U << 20) + 4096U + 8U, 19);
    const int fd = openFile(bytes);
    for (const unsigned threads : {1U, 7U}) {
        EXPECT_EQ(sealsum::foldMapped(fd, 0, bytes.size(), 0xFFFFFFFFU,
                                      sealsum::FoldPlan{threads, 4096}, nullptr),
                  reference(0xFFFFFFFFU, bytes.data(), bytes.size()))
            << threads << " threads";
    }
    close(fd);
}

TEST_F(MappedFold, ProgressCountsEveryByte) {
    // 40000 bytes are nine pieces of 4096 and one of 3136. The total is right only if the short
    // piece is counted by its real length and no thread's share is lost.
    const std::vector<std::uint8_t> bytes = randomBytes(40000, 15);
    const int fd = openFile(bytes);
    sealsum::Progress progress;
    sealsum::foldMapped(fd, 0, bytes.size(), 0, sealsum::FoldPlan{3, 4096}, &progress);
    EXPECT_EQ(progress.done.load(), bytes.size());
    close(fd);
}

// Pages the file no longer has (it shrank after it was measured) are a read
// error, not a crash, on whichever thread meets them.
TEST_F(MappedFold, MissingPagesAreAReadError) {
    const std::vector<std::uint8_t> bytes = randomBytes(3 * 4096, 16);
    const int fd = openFile(bytes);
    for (const unsigned threads : {1U, 4U}) {
        // The catch runs on the calling thread, so an error met by a worker has to be carried over
        // to it. The file holds 3 * 4096 bytes and the fold asks for 8 * 4096.
        try {
            sealsum::foldMapped(fd, 0, 8 * 4096, 0, sealsum::FoldPlan{threads, 4096}, nullptr);
            ADD_FAILURE() << "no error for pages past the end";
        } catch (const sealsum::InputError &error) {
            EXPECT_NE(std::string(error.what()).find("read error"), std::string::npos);
        }
    }
    // The process is still fine and folds the file as it is.
    EXPECT_EQ(sealsum::foldMapped(fd, 0, bytes.size(), 0, sealsum::FoldPlan{4, 4096}, nullptr),
              reference(0, bytes.data(), bytes.size()));
    close(fd);
}

// A writer that hands over odd-sized chunks splits groups of four anywhere.
TEST(StreamFold, GroupsSplitAcrossReads) {
    const std::vector<std::uint8_t> bytes = randomBytes(300000, 17);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A pipe usually holds far less than 300000 bytes, so writing them all before reading would
    // block for good. A second thread writes while foldStream reads.
    std::thread writer([&] {
        std::mt19937 rng(18);
        for (std::size_t done = 0; done < bytes.size();) {
            // Between 1 and 9000 bytes, but no more than are left. Most such lengths are not
            // multiples of four, so a group often starts in one chunk and ends in a later one.
            const std::size_t chunk = std::min<std::size_t>(1 + rng() % 9000, bytes.size() - done);
            const ssize_t put = write(ends[1], bytes.data() + done, chunk);
            if (put <= 0) {
                break;
            }
            // write may take fewer bytes than offered, so the position moves by what it took.
            done += static_cast<std::size_t>(put);
        }
        // Closing the write end is what tells foldStream that the input is over; without it the
        // fold would wait forever.
        close(ends[1]);
    });
    sealsum::Progress progress;
    EXPECT_EQ(sealsum::foldStream(ends[0], 0x1234U, &progress),
              reference(0x1234U, bytes.data(), bytes.size()));
    writer.join();
    close(ends[0]);
    EXPECT_EQ(progress.done.load(), bytes.size());
}

TEST(SumLine, ReadsItsOwnFormatOnly) {
    struct Case {
        std::string line;
        bool ok;
        std::uint32_t value;
        std::string name;
    };
    // Exactly two spaces end the sum, so a third belongs to the name, as in " lead". Upper-case
    // hex is read too. An empty name, a missing space, a space moved between the bytes, a digit
    // that is not hex and bytes that contradict the value are all refused.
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
            // The accepted line is written anew and read back. Values are compared, not text,
            // because the line read may have been in upper case. parseSumLine takes a line without
            // its newline, so that is cut off first.
            const std::string written = sealsum::formatSumLine(value, name);
            ASSERT_EQ(written.back(), '\n');
            EXPECT_TRUE(
                sealsum::parseSumLine(written.substr(0, written.size() - 1), again, sameName));
            EXPECT_EQ(again, value);
            EXPECT_EQ(sameName, name);
        }
    }
}

} // namespace
