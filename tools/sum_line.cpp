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

namespace {

// The tagged form's pieces, as the coreutils tools write a tagged line.
constexpr std::string_view tagOpen = "CRC32 (";
constexpr std::string_view tagClose = ") = ";

// "89 ab cd ef" at text[at], agreeing with value; false when any of it is
// missing, no hex or different.
bool byteColumnAgrees(std::string_view text, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t here = at + 3 * i;
        const long long byte = readHex(text, here, 2);
        if (byte != ((value >> (24 - 8 * i)) & 0xFFU) ||
            (i < 3 && (text.size() <= here + 2 || text[here + 2] != ' '))) {
            return false;
        }
    }
    return true;
}

// True when text starts as a byte column does, "hh hh hh hh", whatever the
// digits say: such a line is in the three-column form or in none.
bool looksLikeByteColumn(std::string_view text) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (readHex(text, 3 * i, 2) < 0 ||
            (i < 3 && (text.size() <= 3 * i + 2 || text[3 * i + 2] != ' '))) {
            return false;
        }
    }
    return true;
}

// The name's text of a line, unescaped when the line was: false for an empty
// name, a NUL (such a line would name another file) or a bad escape. The
// name is the one copy of a line's text; a line as long as memory allows
// must not be copied twice.
bool takeName(std::string_view text, bool escaped, std::string &name) {
    if (text.empty() || text.find('\0') != std::string_view::npos) {
        return false;
    }
    if (escaped) {
        return unescapeName(text, name);
    }
    name.assign(text);
    return true;
}

bool parseTagged(std::string_view body, bool escaped, SumEntry &entry) {
    // The name may hold ") = " itself: the value is what follows the last.
    constexpr std::size_t valueDigits = 8;
    if (body.size() < tagOpen.size() + tagClose.size() + valueDigits ||
        body.compare(0, tagOpen.size(), tagOpen) != 0 ||
        body.compare(body.size() - valueDigits - tagClose.size(), tagClose.size(), tagClose) != 0) {
        return false;
    }
    const long long value = readHex(body, body.size() - valueDigits, valueDigits);
    if (value < 0) {
        return false;
    }
    const std::string_view text =
        body.substr(tagOpen.size(), body.size() - tagOpen.size() - tagClose.size() - valueDigits);
    if (!takeName(text, escaped, entry.name)) {
        return false;
    }
    entry.value = static_cast<std::uint32_t>(value);
    entry.algorithm = Algorithm::crc32;
    return true;
}

} // namespace

bool parseSumLine(std::string_view line, SumEntry &entry) {
    const bool escaped = !line.empty() && line[0] == '\\';
    const std::string_view body = escaped ? line.substr(1) : line;
    if (parseTagged(body, escaped, entry)) {
        return true;
    }
    // Eight hex digits, then "  " or " *" (coreutils' mark of binary mode).
    const long long whole = readHex(body, 0, 8);
    if (whole < 0 || body.size() < 10 || body[8] != ' ' || (body[9] != ' ' && body[9] != '*')) {
        return false;
    }
    const auto value = static_cast<std::uint32_t>(whole);
    std::string_view text = body.substr(10);
    entry.algorithm.reset();
    if (body[9] == ' ' && looksLikeByteColumn(text)) {
        // "89abcdef  89 ab cd ef  NAME": the name starts at column 23.
        constexpr std::size_t byteColumnWidth = 13;
        if (!byteColumnAgrees(text, 0, value) || text.size() < byteColumnWidth ||
            text.compare(11, 2, "  ") != 0) {
            return false;
        }
        text.remove_prefix(byteColumnWidth);
        entry.algorithm = Algorithm::word;
    }
    if (!takeName(text, escaped, entry.name)) {
        return false;
    }
    entry.value = value;
    return true;
}

std::string formatSumLine(std::uint32_t value, const std::string &name, Algorithm algorithm,
                          bool zeroTerminated) {
    const bool escape = !zeroTerminated && needsEscape(name);
    std::string text = escape ? "\\" : "";
    std::string hex;
    for (int shift = 28; shift >= 0; shift -= 4) {
        hex += hexChar(value >> shift);
    }
    if (algorithm == Algorithm::crc32) {
        text += tagOpen;
    } else {
        text += hex;
        text += "  ";
        for (int shift = 24; shift >= 0; shift -= 8) {
            appendHexByte(text, value >> shift);
            text += shift != 0 ? " " : "  ";
        }
    }
    if (escape) {
        forEachEscaped(name, [&text](std::string_view piece) { text += piece; });
    } else {
        text += name;
    }
    if (algorithm == Algorithm::crc32) {
        text += tagClose;
        text += hex;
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
