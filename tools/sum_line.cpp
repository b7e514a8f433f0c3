#include "sum_line.h"

#include "hex.h"

namespace sealsum {
namespace {

bool needsEscape(const std::string &name) {
    return name.find_first_of("\\\n\r") != std::string::npos;
}

// The name with \, LF and CR escaped, behind the line's leading backslash.
std::string escapedName(const std::string &name) {
    std::string text;
    for (const char c : name) {
        switch (c) {
        case '\\':
            text += "\\\\";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        default:
            text += c;
        }
    }
    return text;
}

bool unescapeName(const std::string &text, std::string &name) {
    name.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
        if (++i == text.size()) {
            return false;
        }
        switch (text[i]) {
        case '\\':
            name += '\\';
            break;
        case 'n':
            name += '\n';
            break;
        case 'r':
            name += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

// n hex digits at text[at], or -1.
long long readHex(const std::string &text, std::size_t at, std::size_t n) {
    if (text.size() < at + n) {
        return -1;
    }
    long long value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int digit = hexDigit(text[at + i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

void appendHexByte(std::string &text, std::uint32_t byte) {
    text += hexChar(byte >> 4);
    text += hexChar(byte);
}

} // namespace

bool parseSumLine(const std::string &line, std::uint32_t &value, std::string &name) {
    const bool escaped = !line.empty() && line[0] == '\\';
    const std::string body = escaped ? line.substr(1) : line;
    // "89abcdef  89 ab cd ef  NAME": the name starts at column 23.
    constexpr std::size_t nameColumn = 23;
    if (body.size() <= nameColumn || body.compare(8, 2, "  ") != 0 ||
        body.compare(21, 2, "  ") != 0) {
        return false;
    }
    const long long whole = readHex(body, 0, 8);
    if (whole < 0) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t at = 10 + 3 * i;
        const long long byte = readHex(body, at, 2);
        const long long expected = (whole >> (24 - 8 * i)) & 0xFF;
        if (byte != expected || (i < 3 && body[at + 2] != ' ')) {
            return false;
        }
    }
    // No file name holds a NUL: such a line would name another file.
    std::string text = body.substr(nameColumn);
    if (text.find('\0') != std::string::npos) {
        return false;
    }
    std::string parsed;
    if (escaped) {
        if (!unescapeName(text, parsed)) {
            return false;
        }
    } else {
        parsed = std::move(text);
    }
    value = static_cast<std::uint32_t>(whole);
    name = std::move(parsed);
    return true;
}

std::string formatSumLine(std::uint32_t value, const std::string &name, bool zeroTerminated) {
    const bool escape = !zeroTerminated && needsEscape(name);
    std::string text = escape ? "\\" : "";
    for (int shift = 28; shift >= 0; shift -= 4) {
        text += hexChar(value >> shift);
    }
    text += "  ";
    for (int shift = 24; shift >= 0; shift -= 8) {
        appendHexByte(text, value >> shift);
        text += shift != 0 ? " " : "  ";
    }
    text += escape ? escapedName(name) : name;
    text += zeroTerminated ? '\0' : '\n';
    return text;
}

std::string formatVerdict(const std::string &name, const std::string &verdict) {
    return needsEscape(name) ? "\\" + escapedName(name) + ": " + verdict + "\n"
                             : name + ": " + verdict + "\n";
}

std::string displayName(const std::string &name) {
    std::string text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\t') {
            text += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            text += "\\x";
            appendHexByte(text, byte);
        } else {
            text += c;
        }
    }
    return text;
}

} // namespace sealsum
