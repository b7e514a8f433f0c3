/*
 * Builds sealsum's sum lines, reads them back and writes the verdict lines of a check.
 * formatSumLine and writeVerdict ask needsEscape whether a line must start with a backslash, then
 * take the name's text from forEachEscaped. parseSumLine goes the other way, checking the fixed
 * columns before unescapeName restores the name. The three escape helpers must therefore agree on
 * the same characters.
 */
#include "sum_line.h"

#include "hex.h"

namespace sealsum {
namespace {

bool needsEscape(std::string_view name) {
    return name.find_first_of("\\\n\r") != std::string_view::npos;
}

// Hands the name with \, LF and CR escaped to put, in pieces, so that a
// string and a stream get the same text.
template <typename Put> void forEachEscaped(std::string_view name, Put put) {
    // Start of the stretch not yet handed on. For a, backslash, b it puts "a", then the
    // two-character escape, moves to 2 and leaves "b" for the last put, which may get an empty
    // piece.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char *escape = name[i] == '\\'   ? "\\\\"
                             : name[i] == '\n' ? "\\n"
                             : name[i] == '\r' ? "\\r"
                                               : nullptr;
        if (escape != nullptr) {
            put(name.substr(plain, i - plain));
            put(escape);
            plain = i + 1;
        }
    }
    put(name.substr(plain));
}

bool unescapeName(std::string_view text, std::string &name) {
    name.clear();
    // Unescaping never lengthens the text, so this one reservation is enough.
    name.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
        // A backslash at the very end has nothing to escape.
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
long long readHex(std::string_view text, std::size_t at, std::size_t n) {
    if (text.size() < at + n) {
        return -1;
    }
    // Wider than 32 bits so that ffffffff stays 4294967295 and can't be taken for the -1 of a
    // failure.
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
    // The upper bits are not masked off, here or in formatSumLine, so hexChar must use only the
    // low four bits of its argument.
    text += hexChar(byte >> 4);
    text += hexChar(byte);
}

} // namespace

// value is set only on success, but name may already be changed when an escape turns out to be
// bad.
bool parseSumLine(std::string_view line, std::uint32_t &value, std::string &name) {
    const bool escaped = !line.empty() && line[0] == '\\';
    const std::string_view body = escaped ? line.substr(1) : line;
    // "89abcdef  89 ab cd ef  NAME": the name starts at column 23.
    constexpr std::size_t nameColumn = 23;
    // A body of 23 characters or fewer has no name; refusing it also keeps the fixed columns used
    // below in range.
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
        // Byte i stands at column 10, 13, 16 or 19. For 89abcdef and i = 1 the shift is 16 and ab
        // is expected. A bad digit gives -1, which never matches.
        const long long expected = (whole >> (24 - 8 * i)) & 0xFF;
        if (byte != expected || (i < 3 && body[at + 2] != ' ')) {
            return false;
        }
    }
    // No file name holds a NUL: such a line would name another file.
    const std::string_view text = body.substr(nameColumn);
    if (text.find('\0') != std::string_view::npos) {
        return false;
    }
    // The name is the one copy of a line's text; a line as long as memory
    // allows must not be copied twice.
    if (escaped) {
        if (!unescapeName(text, name)) {
            return false;
        }
    } else {
        name.assign(text);
    }
    value = static_cast<std::uint32_t>(whole);
    return true;
}

std::string formatSumLine(std::uint32_t value, const std::string &name, bool zeroTerminated) {
    // Ended by NUL, a name may hold line breaks as they are, so nothing is escaped.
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
    if (escape) {
        forEachEscaped(name, [&text](std::string_view piece) { text += piece; });
    } else {
        text += name;
    }
    text += zeroTerminated ? '\0' : '\n';
    return text;
}

const char *verdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::ok:
        return "OK";
    case Verdict::failed:
        return "FAILED";
    case Verdict::failedOpenOrRead:
        // Leaves the switch for the return below, so every path returns a text.
        break;
    }
    return "FAILED open or read";
}

bool writeVerdict(std::FILE *out, std::string_view name, Verdict verdict) {
    bool written = !needsEscape(name) || std::fputc('\\', out) != EOF;
    forEachEscaped(name, [out, &written](std::string_view piece) {
        // After the first failed write, written stays false and the later pieces are skipped. An
        // empty piece compares 0 with 0 and counts as written.
        written = written && std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
    });
    return written && std::fprintf(out, ": %s\n", verdictText(verdict)) >= 0;
}

} // namespace sealsum
