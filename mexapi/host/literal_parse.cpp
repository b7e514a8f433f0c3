// Text to tree: numbers, matrices, strings, true and false, and calls of the
// functions the table in literal_build.cpp names. Matrices list rows
// separated by ';' or a line break and are stored down the columns.
#include "literal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace host {

namespace {

// Deep enough for any literal a person writes; keeps a hostile one from
// exhausting the stack, here and in the evaluation of the tree.
constexpr int maxDepth = 64;

bool isSpace(char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; }

// LF, CR or both end a line in MATLAB.
bool isLineBreak(char ch) { return ch == '\n' || ch == '\r'; }

std::string position(size_t pos) { return " at position " + std::to_string(pos + 1); }

struct Cursor {
    const std::string &text;
    size_t pos = 0;
    int depth = 0;
    // The innermost bracket or parenthesis open here is a bracket: white
    // space and line breaks separate elements.
    bool inBrackets = false;

    std::string at() const { return position(pos); }
    bool atEnd() const { return pos >= text.size(); }
    bool atLineBreak() const { return !atEnd() && isLineBreak(text[pos]); }
    // What went wrong here. A line break ends a MATLAB statement, so only
    // brackets take one, as a row separator; anywhere else it is the fault.
    LiteralError error(const std::string &what) const {
        return LiteralError(atLineBreak() ? "unexpected line break" + at() : what + at());
    }
    // Skips white space other than line breaks; says whether there was any.
    bool skipSpace() {
        const size_t start = pos;
        while (pos < text.size() && isSpace(text[pos]) && !isLineBreak(text[pos])) {
            ++pos;
        }
        return pos != start;
    }
    // Takes one line break, CR LF counted as one.
    bool acceptLineBreak() {
        if (!atLineBreak()) {
            return false;
        }
        pos += text.compare(pos, 2, "\r\n") == 0 ? 2U : 1U;
        return true;
    }
    bool peek(char c) {
        skipSpace();
        return pos < text.size() && text[pos] == c;
    }
    bool accept(char c) {
        if (peek(c)) {
            ++pos;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!accept(c)) {
            throw error(std::string("expected '") + c + "'");
        }
    }
    std::string identifier() {
        skipSpace();
        const size_t start = pos;
        while (pos < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[pos])) != 0 || text[pos] == '_')) {
            ++pos;
        }
        return text.substr(start, pos - start);
    }
};

Number negated(Number n) {
    n.value = -n.value;
    n.negative = !n.negative;
    return n;
}

Number plainNumber(double value) {
    Number n;
    n.value = value;
    return n;
}

bool isNameChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '_'; }

// A number may not run straight into a name, a digit or a point, as in
// [2pi], [0b12] or [1.5.2]; MATLAB reads no two elements there.
void endOfNumber(const Cursor &c) {
    if (!c.atEnd() && (isNameChar(c.text[c.pos]) || c.text[c.pos] == '.')) {
        throw LiteralError("unexpected text" + c.at());
    }
}

// A hexadecimal (0x) or binary (0b) literal and its type suffix, such as
// 0xFF, 0b101 or 0xFFs8; which class it makes is the builder's rule.
Node parseIntegerLiteral(Cursor &c) {
    Node node;
    node.kind = Node::Kind::integer;
    node.pos = c.pos;
    const bool hex = c.text[c.pos + 1] == 'x' || c.text[c.pos + 1] == 'X';
    const unsigned base = hex ? 16U : 2U;
    const std::string kind = hex ? "hexadecimal" : "binary";
    c.pos += 2;
    const auto digit = [&c, base](unsigned &value) {
        if (c.atEnd()) {
            return false;
        }
        const char ch = c.text[c.pos];
        const char *digits = "0123456789abcdef";
        const char *found = std::strchr(digits, std::tolower(static_cast<unsigned char>(ch)));
        if (ch == '\0' || found == nullptr || static_cast<unsigned>(found - digits) >= base) {
            return false;
        }
        value = static_cast<unsigned>(found - digits);
        return true;
    };
    std::uint64_t magnitude = 0;
    unsigned value = 0;
    const size_t first = c.pos;
    while (digit(value)) {
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - value) / base) {
            throw LiteralError(kind + " number too large at position " +
                               std::to_string(node.pos + 1));
        }
        magnitude = magnitude * base + value;
        ++c.pos;
    }
    if (c.pos == first) {
        throw LiteralError("bad " + kind + " number at position " + std::to_string(node.pos + 1));
    }
    if (!c.atEnd() && (c.text[c.pos] == 's' || c.text[c.pos] == 'u')) {
        const size_t suffix = c.pos;
        while (!c.atEnd() && isNameChar(c.text[c.pos])) {
            ++c.pos;
        }
        node.name = c.text.substr(suffix, c.pos - suffix);
    }
    endOfNumber(c);
    Number n;
    n.exact = true;
    n.magnitude = magnitude;
    n.value = static_cast<double>(magnitude);
    node.elements.push_back(n);
    node.text = c.text.substr(node.pos, c.pos - node.pos);
    return node;
}

// A number without its sign: decimal (exact when written as a whole number
// below 2^64) or imaginary (2i, 1.5j); hexadecimal and binary literals are
// parseIntegerLiteral's, Inf and NaN names.
Node parseNumber(Cursor &c) {
    Node node;
    node.pos = c.pos;
    Number n;
    const char *start = c.text.c_str() + c.pos;
    if (start[0] == '0' && start[1] != '\0' && std::strchr("xXbB", start[1]) != nullptr) {
        return parseIntegerLiteral(c);
    }
    // strtod alone would also take a sign, "inf", "nan" and hex floats.
    if (std::isdigit(static_cast<unsigned char>(start[0])) == 0 &&
        !(start[0] == '.' && std::isdigit(static_cast<unsigned char>(start[1])) != 0)) {
        throw c.error("expected a number");
    }
    char *end = nullptr;
    n.value = std::strtod(start, &end);
    const std::string token(start, static_cast<size_t>(end - start));
    c.pos += token.size();
    const bool imaginary = !c.atEnd() && (c.text[c.pos] == 'i' || c.text[c.pos] == 'j') &&
                           (c.pos + 1 == c.text.size() || !isNameChar(c.text[c.pos + 1]));
    if (imaginary) {
        ++c.pos;
        node.complex = true;
        node.elements.push_back(plainNumber(0.0));
    } else if (token.find_first_not_of("0123456789") == std::string::npos) {
        // Exact up to 2^64 - 1; beyond that the double saturates as in MATLAB.
        errno = 0;
        n.magnitude = std::strtoull(token.c_str(), nullptr, 10);
        n.exact = errno != ERANGE;
    }
    endOfNumber(c);
    node.elements.push_back(n);
    node.text = c.text.substr(node.pos, c.pos - node.pos);
    return node;
}

Number codeUnit(std::uint32_t unit) {
    Number n;
    n.exact = true;
    n.magnitude = unit;
    n.value = static_cast<double>(unit);
    return n;
}

// One character encoded in UTF-8, starting at c.pos, as its code point; the
// encodings that Unicode forbids (overlong forms, surrogates, beyond
// U+10FFFF, a sequence cut short) are refused.
std::uint32_t decodeUtf8(Cursor &c) {
    const size_t start = c.pos;
    const auto byte = [&c](size_t k) { return static_cast<unsigned char>(c.text[k]); };
    const unsigned lead = byte(start);
    size_t length = 0;
    std::uint32_t point = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead < 0x80) {
        ++c.pos;
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0FU;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07U;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    for (size_t k = 1; k < length; ++k) {
        const size_t at = start + k;
        const unsigned next = at < c.text.size() ? byte(at) : 0U;
        if (next < low || next > high) {
            length = 0;
            break;
        }
        point = point << 6U | (next & 0x3FU);
        low = 0x80;
        high = 0xBF;
    }
    if (length == 0) {
        throw LiteralError("invalid UTF-8 in a string at position " + std::to_string(start + 1));
    }
    c.pos = start + length;
    return point;
}

// MATLAB's chars are UTF-16 code units: a character beyond U+FFFF takes two.
Node parseString(Cursor &c) {
    Node node;
    node.kind = Node::Kind::text;
    node.pos = c.pos;
    c.expect('\'');
    for (;;) {
        if (c.atEnd()) {
            throw LiteralError("unterminated string");
        }
        if (c.atLineBreak()) {
            // In MATLAB no text runs over the end of its line.
            throw LiteralError("unterminated string: a line break" + c.at());
        }
        if (c.text[c.pos] == '\'') {
            ++c.pos;
            if (c.atEnd() || c.text[c.pos] != '\'') {
                break;
            }
        }
        const size_t start = c.pos;
        const std::uint32_t point = decodeUtf8(c);
        node.text.append(c.text, start, c.pos - start);
        if (point >= 0x10000U) {
            node.elements.push_back(codeUnit(0xD800U + ((point - 0x10000U) >> 10U)));
            node.elements.push_back(codeUnit(0xDC00U + ((point - 0x10000U) & 0x3FFU)));
        } else {
            node.elements.push_back(codeUnit(point));
        }
    }
    return node;
}

Node parseExpression(Cursor &c);
Node parseSum(Cursor &c, bool inBrackets);

Node parseCall(Cursor &c, const std::string &name, size_t pos) {
    int fewest = 0;
    int most = 0;
    if (!functionArity(name, fewest, most)) {
        throw LiteralError("unknown function '" + name + "'");
    }
    Node node;
    node.kind = Node::Kind::call;
    node.pos = pos;
    node.name = name;
    c.expect('(');
    // Inside the parentheses white space separates nothing, even in brackets.
    const bool inBrackets = c.inBrackets;
    c.inBrackets = false;
    for (int i = 0; i < most; ++i) {
        node.args.push_back(parseExpression(c));
        if (i + 1 < fewest) {
            c.expect(',');
        } else if (i + 1 == most || !c.accept(',')) {
            break;
        }
    }
    c.expect(')');
    c.inBrackets = inBrackets;
    return node;
}

// Rows separated by ';' or a line break, elements by ',' or white space.
Node parseMatrix(Cursor &c) {
    Node node;
    node.kind = Node::Kind::matrix;
    node.pos = c.pos;
    c.expect('[');
    const bool inBrackets = c.inBrackets;
    c.inBrackets = true;
    node.rows.push_back(0);
    bool afterElement = false;
    for (;;) {
        c.skipSpace();
        const bool spaced = c.pos > 0 && isSpace(c.text[c.pos - 1]);
        if (c.accept(']')) {
            break;
        }
        if (c.atEnd()) {
            throw LiteralError("unterminated '['");
        }
        if (c.accept(';') || c.acceptLineBreak()) {
            node.rows.push_back(0);
            afterElement = false;
            continue;
        }
        if (c.accept(',')) {
            afterElement = false;
            continue;
        }
        if (afterElement && !spaced && c.text[c.pos] == '\'') {
            // In MATLAB a quote right after a value transposes it.
            throw LiteralError("transpose is not supported" + c.at());
        }
        node.args.push_back(parseSum(c, true));
        ++node.rows.back();
        afterElement = true;
    }
    c.inBrackets = inBrackets;
    return node;
}

bool isPlainNumber(const Node &node) { return node.kind == Node::Kind::number; }

// An operand with any run of unary signs before it. Signs before a double
// are applied here, so that -5 stays a whole number written out; before
// anything else they are applied by the builder, by that value's class.
Node parseSigned(Cursor &c);

Node parsePrimary(Cursor &c) {
    if (++c.depth > maxDepth) {
        throw LiteralError("more than " + std::to_string(maxDepth) + " levels of nesting" + c.at());
    }
    c.skipSpace();
    Node node;
    if (c.peek('[')) {
        node = parseMatrix(c);
    } else if (c.peek('\'')) {
        node = parseString(c);
    } else if (!c.atEnd() && std::isalpha(static_cast<unsigned char>(c.text[c.pos])) != 0) {
        // The whole name, so that Inf1 is a name of its own, not Inf and 1.
        const size_t pos = c.pos;
        const std::string name = c.identifier();
        // Only a call's parenthesis, not the white space before it, is taken.
        const size_t after = c.pos;
        const bool spaced = c.skipSpace();
        const bool called = !c.atEnd() && c.text[c.pos] == '(';
        if (called && spaced && c.inBrackets) {
            // MATLAB reads [zeros (1, 2)] as zeros and (1, 2), two elements.
            throw LiteralError("space before '('" + c.at() +
                               ": inside brackets it splits the call, as in MATLAB");
        }
        c.pos = after;
        node.pos = pos;
        node.text = name;
        if ((name == "true" || name == "false") && !called) {
            node.kind = Node::Kind::truth;
            node.elements.push_back(codeUnit(name == "true" ? 1U : 0U));
        } else if (name == "pi" && !called) {
            node.elements.push_back(plainNumber(3.141592653589793));
        } else if (name == "Inf" && !called) {
            node.elements.push_back(plainNumber(HUGE_VAL));
        } else if (name == "NaN" && !called) {
            node.elements.push_back(plainNumber(std::numeric_limits<double>::quiet_NaN()));
        } else {
            node = parseCall(c, name, pos);
        }
        if (node.kind != Node::Kind::call) {
            endOfNumber(c);
        }
    } else {
        node = parseNumber(c);
    }
    --c.depth;
    return node;
}

Node parseSigned(Cursor &c) {
    std::string signs;
    size_t pos = 0;
    for (;;) {
        c.skipSpace();
        if (signs.empty()) {
            pos = c.pos;
        }
        if (c.atEnd() || (c.text[c.pos] != '-' && c.text[c.pos] != '+')) {
            break;
        }
        signs += c.text[c.pos++];
    }
    Node operand = parsePrimary(c);
    if (signs.empty()) {
        return operand;
    }
    if (isPlainNumber(operand)) {
        if (std::count(signs.begin(), signs.end(), '-') % 2 != 0) {
            for (Number &n : operand.elements) {
                n = negated(n);
            }
        }
        operand.text = c.text.substr(pos, c.pos - pos);
        operand.pos = pos;
        return operand;
    }
    Node node;
    node.kind = Node::Kind::sign;
    node.pos = pos;
    node.name = signs;
    node.args.push_back(std::move(operand));
    return node;
}

// Signed operands joined by binary + and -, evaluated in double arithmetic
// as MATLAB does; an imaginary part that comes out zero leaves a real
// number. Inside brackets a sign with white space before it and none after
// it is unary and starts the next element: [1 -2] is two elements, [1 - 2],
// [1-2] and [1- 2] are one.
Node parseSum(Cursor &c, bool inBrackets) {
    Node sum = parseSigned(c);
    size_t end = 0; // where the last operand of a sum ends
    const auto finished = [&c, &sum, &end]() {
        if (end != 0) {
            sum.text = c.text.substr(sum.pos, end - sum.pos);
        }
        return sum;
    };
    for (;;) {
        const bool spaceBefore = c.skipSpace();
        if (c.atEnd() || (c.text[c.pos] != '-' && c.text[c.pos] != '+')) {
            return finished();
        }
        const bool spaceAfter = c.pos + 1 < c.text.size() && isSpace(c.text[c.pos + 1]);
        if (inBrackets && spaceBefore && !spaceAfter) {
            return finished();
        }
        const size_t op = c.pos;
        const bool minus = c.text[c.pos++] == '-';
        const Node rhs = parseSigned(c);
        if (!isPlainNumber(sum) || !isPlainNumber(rhs)) {
            throw LiteralError("only decimal numbers, Inf, NaN and pi can be added or "
                               "subtracted, at position " +
                               std::to_string(op + 1));
        }
        const double re = minus ? sum.elements[0].value - rhs.elements[0].value
                                : sum.elements[0].value + rhs.elements[0].value;
        double im = 0.0;
        if (sum.complex && rhs.complex) {
            im = minus ? sum.elements[1].value - rhs.elements[1].value
                       : sum.elements[1].value + rhs.elements[1].value;
        } else if (sum.complex) {
            im = sum.elements[1].value;
        } else if (rhs.complex) {
            im = minus ? -rhs.elements[1].value : rhs.elements[1].value;
        }
        sum.elements.assign(1, plainNumber(re));
        sum.complex = im != 0.0 || std::isnan(im);
        if (sum.complex) {
            sum.elements.push_back(plainNumber(im));
        }
        end = c.pos;
    }
}

Node parseExpression(Cursor &c) { return parseSum(c, false); }

} // namespace

Node parseLiteral(const std::string &text) {
    Cursor c{text};
    // Line breaks before and after the whole literal are blank lines.
    const auto skipBlankLines = [&c]() {
        while (c.skipSpace() || c.acceptLineBreak()) {
        }
    };
    skipBlankLines();
    Node tree = parseExpression(c);
    skipBlankLines();
    if (!c.atEnd()) {
        throw LiteralError("unexpected text" + c.at());
    }
    return tree;
}

} // namespace host
