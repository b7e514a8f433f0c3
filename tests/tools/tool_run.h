// What the sealsum tests share: a fixture with a directory of its own that
// runs the tool through the shell, the sum line the tool prints, and the
// table-driven fold as the reference.
#ifndef TESTS_TOOLS_TOOL_RUN_H
#define TESTS_TOOLS_TOOL_RUN_H

#include "crc_engine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Under QEMU's user mode (the builds for other architectures) an
// address-space limit binds the emulator, not the program, and the build
// makes no man page: the tests of either skip there, visibly.
#if SEALSUM_EMULATED
#define SKIP_WHEN_EMULATED(what) GTEST_SKIP() << "under QEMU's user mode " what ": NOT TESTED"
#else
#define SKIP_WHEN_EMULATED(what) static_cast<void>(0)
#endif

namespace test_tools {

// One shell word holding text exactly; the build tree's path may hold quotes.
inline std::string shellQuoted(const std::string &text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class Sealsum : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/sealsum_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        if (!dir.empty()) {
            const std::string command = "rm -rf '" + dir + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
    }

    std::string writeFile(const std::string &name, const std::vector<std::uint8_t> &bytes) {
        const std::string path = dir + "/" + name;
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // arguments are pasted into a shell command line, after the tool's path
    // (or another program's); the tests only use paths under their own
    // directory, and may add redirections.
    ToolRun run(const std::string &arguments, const std::string &input = "/dev/null",
                const std::string &program = SEALSUM_PATH) {
        return shell(shellQuoted(program) + " " + arguments + " <" + shellQuoted(input));
    }

    // As run, with the test's directory as the current one.
    ToolRun runHere(const std::string &arguments) {
        return shell("cd " + shellQuoted(dir) + " && " + shellQuoted(SEALSUM_PATH) + " " +
                     arguments + " </dev/null");
    }

    // A shell command with its standard error collected.
    ToolRun shell(const std::string &script) {
        const std::string errPath = dir + "/stderr.txt";
        const std::string command = "{ " + script + " ; } 2>" + shellQuoted(errPath);
        ToolRun result{};
        std::FILE *pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            ADD_FAILURE() << "cannot start " << command;
            return result;
        }
        char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) != 0) {
            result.out.append(chunk, got);
        }
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream err(errPath);
        std::stringstream text;
        text << err.rdbuf();
        result.err = text.str();
        return result;
    }

    std::string dir;
};

inline std::string line(std::uint32_t value, const std::string &name) {
    char text[64];
    std::snprintf(
        text, sizeof text, "%08lx  %02x %02x %02x %02x  ", static_cast<unsigned long>(value),
        static_cast<unsigned>(value >> 24), static_cast<unsigned>((value >> 16) & 0xFFU),
        static_cast<unsigned>((value >> 8) & 0xFFU), static_cast<unsigned>(value & 0xFFU));
    return text + name + "\n";
}

inline const std::vector<std::uint8_t> abcd = {0x61, 0x62, 0x63, 0x64};

inline std::uint32_t reference(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    return checksum::crcFoldWordOrder(reg, data, static_cast<std::uint32_t>(count));
}

} // namespace test_tools

#endif
