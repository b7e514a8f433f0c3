// sealsum's messages: the prefix, and names shown escaped, the same in a
// message as in the string the progress line uses.
#include "sealsum_message.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

// What the calls write to standard error.
template <typename Calls> std::string stderrOf(Calls calls) {
    std::fflush(stderr);
    std::FILE *capture = std::tmpfile();
    EXPECT_NE(capture, nullptr);
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    calls();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;) {
        text += static_cast<char>(c);
    }
    std::fclose(capture);
    return text;
}

// One byte as a message shows it, written apart from the code under test.
std::string shown(unsigned char byte) {
    switch (byte) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        break;
    }
    if (byte < 0x20 || byte == 0x7F) {
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02x", byte);
        return text;
    }
    return std::string(1, static_cast<char>(byte));
}

TEST(Message, DisplayNameEscapesControlCharactersOnly) {
    std::string name;
    std::string expected;
    for (int byte = 0; byte < 256; ++byte) {
        name += static_cast<char>(byte);
        expected += shown(static_cast<unsigned char>(byte));
    }
    EXPECT_EQ(sealsum::displayName(name), expected);
    EXPECT_EQ(sealsum::displayName(""), "");
    EXPECT_EQ(sealsum::displayName("plain name"), "plain name");
}

TEST(Message, PrefixAndNameAsDisplayed) {
    EXPECT_EQ(stderrOf([] { sealsum::complain("WARNING: %d %s", 2, "lines"); }),
              "sealsum: WARNING: 2 lines\n");
    EXPECT_EQ(stderrOf([] { sealsum::complainAbout("a\nb\x1b", "line %lu: %s", 3UL, "x"); }),
              "sealsum: a\\nb\\x1b: line 3: x\n");
    // Random names: the streamed name is the string's.
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) {
        std::string name(rng() % 40, '\0');
        for (char &c : name) {
            c = static_cast<char>(rng());
        }
        EXPECT_EQ(stderrOf([&] { sealsum::complainAbout(name, "end"); }),
                  "sealsum: " + sealsum::displayName(name) + ": end\n");
    }
}

} // namespace
