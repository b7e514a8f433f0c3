/*
 * Converts between hex digits and numbers; the parser writes its result only after the whole text
 * has passed, so a refused text leaves the caller's value as it was.
 */
#include "hex.h"

#include <cstring>

namespace sealsum {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

char hexChar(unsigned value) { return "0123456789abcdef"[value & 15U]; }

bool parseHex32(const char *text, std::uint32_t &value) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
    }
    const std::size_t length = std::strlen(text);
    // A bare "0x" is empty by now. Eight digits fill 32 bits exactly.
    if (length == 0 || length > 8) {
        return false;
    }
    std::uint32_t result = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0) {
            return false;
        }
        result = (result << 4) | static_cast<std::uint32_t>(digit);
    }
    value = result;
    return true;
}

} // namespace sealsum
