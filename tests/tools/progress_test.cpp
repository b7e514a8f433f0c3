// The progress display, seen where a user sees it: on a terminal only, and
// with the name's control characters escaped.
#include "crc_engine.h"
#include "random_bytes.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

using test_support::randomBytes;
using test_tools::line;
using test_tools::reference;
using test_tools::Sealsum;
using test_tools::ToolRun;

// The display goes to standard error only when that is a terminal, and shows
// control characters in the name escaped.
TEST_F(Sealsum, ProgressOnlyOnATerminal) {
    const std::string path = writeFile("pro\x1b[2Jgress\x07", randomBytes(1U << 20, 13));
    const std::string expected = line(
        checksum::crcFinish(reference(0xFFFFFFFFU, randomBytes(1U << 20, 13).data(), 1U << 20)),
        path);
    const ToolRun plain = run("--progress '" + path + "'");
    EXPECT_EQ(plain.out, expected);
    EXPECT_EQ(plain.err, "");

    // Under a pseudo-terminal: everything the terminal shows, and stdout apart.
    for (const bool asked : {true, false}) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string slaveName = ptsname(master);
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
            execl(SEALSUM_PATH, "sealsum", asked ? "--progress" : "--", path.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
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
        while (poll(&ready, 1, 0) > 0 && (got = read(master, chunk, sizeof chunk)) > 0) {
            shown.append(chunk, static_cast<std::size_t>(got));
        }
        close(master);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(result, expected);
        if (asked) {
            EXPECT_NE(shown.find("/pro\\x1b[2Jgress\\x07  "), std::string::npos) << shown;
            EXPECT_EQ(shown.find("\x1b[2J"), std::string::npos) << shown;
            EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
            EXPECT_NE(shown.find("of 1.0 MiB"), std::string::npos) << shown;
            // Erased at the end, so the result line starts clean.
            EXPECT_NE(shown.find("\r\033[K"), std::string::npos) << shown;
        } else {
            EXPECT_EQ(shown, "") << "a small file shows no progress unless asked";
        }
    }
}

} // namespace
