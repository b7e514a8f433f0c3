/*
 * Writes complaints to stderr, each closed with a line feed, and makes names fit to show. Control
 * bytes in a name become visible escapes, so a line feed inside it cannot split a message in two.
 */
#include "sealsum_message.h"

#include "hex.h"

#include <cstdarg>
#include <cstdio>

namespace sealsum {
namespace {

// Hands name to put in runs of plain bytes and escapes, so that a string and
// a stream get the same text.
template <typename Put> void forEachDisplayed(std::string_view name, Put put) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable. The cast above
        // matters: as a signed char they would be negative and fail this test.
        if (byte >= 0x20 && byte != 0x7F) {
            continue;
        }
        // For "a", tab, "b" put gets "a", "\t" spelled out, then "b"; neighbouring control bytes
        // give empty runs.
        put(name.substr(plain, i - plain));
        plain = i + 1;
        if (byte == '\n') {
            put("\\n");
        } else if (byte == '\r') {
            put("\\r");
        } else if (byte == '\t') {
            put("\\t");
        } else {
            const char escape[] = {'\\', 'x', hexChar(byte >> 4U), hexChar(byte), '\0'};
            put(escape);
        }
    }
    put(name.substr(plain));
}

void vcomplain(const char *format, std::va_list arguments) {
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
}

} // namespace

std::string displayName(std::string_view name) {
    std::string text;
    forEachDisplayed(name, [&text](std::string_view piece) { text += piece; });
    return text;
}

void complain(const char *format, ...) {
    std::fputs("sealsum: ", stderr);
    std::va_list arguments;
    va_start(arguments, format);
    vcomplain(format, arguments);
    va_end(arguments);
}

void complainAbout(std::string_view name, const char *format, ...) {
    std::fputs("sealsum: ", stderr);
    // The name stays out of the format, so a percent sign in it prints as itself; fwrite takes the
    // length because a piece has no closing zero.
    forEachDisplayed(
        name, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stderr); });
    std::fputs(": ", stderr);
    std::va_list arguments;
    va_start(arguments, format);
    vcomplain(format, arguments);
    va_end(arguments);
}

} // namespace sealsum
