// The list reader: every line whole, from a file and from a pipe fed in odd
// chunks, and a line beyond the buffer's limit skipped without losing the
// lines around it.
#include "sealsum_list.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using sealsum::ListReader;

const std::string unheld = "<unheld>";

// What the reader hands out, a skipped line as unheld, or the error's text.
std::vector<std::string> readLines(int fd, std::size_t limit) {
    ListReader reader(fd, limit);
    std::vector<std::string> lines;
    for (;;) {
        const ListReader::Result result = reader.next();
        if (result == ListReader::Result::end) {
            return lines;
        }
        if (result == ListReader::Result::error) {
            lines.push_back("<error " + std::to_string(reader.error()) + ">");
            return lines;
        }
        lines.push_back(result == ListReader::Result::line ? std::string(reader.line()) : unheld);
    }
}

// The text through a pipe, written in chunks of 1 to 9000 bytes.
std::vector<std::string> throughPipe(const std::string &text, std::size_t limit, unsigned seed) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    std::thread writer([&] {
        std::mt19937 rng(seed);
        for (std::size_t done = 0; done < text.size();) {
            const std::size_t chunk = std::min<std::size_t>(1 + rng() % 9000, text.size() - done);
            const ssize_t put = write(ends[1], text.data() + done, chunk);
            if (put <= 0) {
                break;
            }
            done += static_cast<std::size_t>(put);
        }
        close(ends[1]);
    });
    std::vector<std::string> lines = readLines(ends[0], limit);
    writer.join();
    close(ends[0]);
    return lines;
}

std::vector<std::string> throughFile(const std::string &text, std::size_t limit) {
    char path[] = "/tmp/sealsum_list_test.XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    unlink(path);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    lseek(fd, 0, SEEK_SET);
    std::vector<std::string> lines = readLines(fd, limit);
    close(fd);
    return lines;
}

TEST(ListReader, EveryLineWholeFromAFileAndAPipe) {
    const std::string wide(200000, 'x');
    const std::string limitLess(999, 'a'); // with its line feed, 1000 bytes
    const std::string atLimit(1000, 'b');
    struct Case {
        std::string text;
        std::size_t limit;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", 0, {}},
        {"a\nb\n", 0, {"a", "b"}},
        {"a\nb", 0, {"a", "b"}},
        {"\n\n", 0, {"", ""}},
        {std::string("a\0b\n", 4), 0, {std::string("a\0b", 3)}},
        {"a\r\n", 0, {"a\r"}},
        {wide + "\nend\n", 0, {wide, "end"}},
        // A line that does not fit is skipped to its line feed, or to the end.
        {"short\n" + std::string(5000, 'y') + "\nnext\n" + std::string(3000, 'z'),
         1000,
         {"short", unheld, "next", unheld}},
        {limitLess + "\n" + atLimit + "\n" + limitLess, 1000, {limitLess, unheld, limitLess}},
        {"x\n" + limitLess + "\n" + atLimit, 1000, {"x", limitLess, unheld}},
        {std::string(100000, 'q') + "\n\n", 1000, {unheld, ""}},
    };
    for (const Case &c : cases) {
        const std::string what = c.text.substr(0, 20) + "... limit " + std::to_string(c.limit);
        EXPECT_EQ(throughFile(c.text, c.limit), c.lines) << what;
        EXPECT_EQ(throughPipe(c.text, c.limit, 1), c.lines) << what;
    }
}

// Random lines around the limit, cut anywhere by the pipe: a line is held
// exactly when it is shorter than the limit, with its line feed.
TEST(ListReader, RandomLinesAroundTheLimit) {
    constexpr std::size_t limit = 256;
    std::mt19937 rng(5);
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        std::string lineText(rng() % 400, '\0');
        for (char &c : lineText) {
            c = static_cast<char>('!' + rng() % 90);
        }
        text += lineText + "\n";
        expected.push_back(lineText.size() < limit ? lineText : unheld);
    }
    EXPECT_EQ(throughPipe(text, limit, 7), expected);
    EXPECT_EQ(throughFile(text, limit), expected);
}

TEST(ListReader, ADirectoryIsAReadError) {
    const int fd = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readLines(fd, 0), std::vector<std::string>{"<error " + std::to_string(EISDIR) + ">"});
    close(fd);
}

} // namespace
