// Text to tree: numbers, matrices, strings, true and false, and calls of the
// functions the table in literal_build.cpp names. Matrices list rows
// separated by ';' and are stored down the columns.
#include "literal.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace mexhost {

namespace {

// Deep enough for any literal a person writes; keeps a hostile one from
// exhausting the stack, here and in the evaluation of the tree.
constexpr int maxDepth = 64;

bool isSpace(char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; }

struct Cursor {
    const std::string &text;
    size_t pos = 0;
    int depth = 0;

    std::string at() const { return " at position " + std::to_string(pos + 1); }
    bool atEnd() const { return pos >= text.size(); }
    // Skips white space; says whether there was any.
    bool skipSpace() {
        const size_t start = pos;
        while (pos < text.size() && isSpace(text[pos])) {
            ++pos;
        }
        return pos != start;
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
            throw LiteralError(std::string("expected '") + c + "'" + at());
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
    bool startsWith(const char *word) const {
        return text.compare(pos, std::strlen(word), word) == 0;
    }
};

Number negated(Number n) {
    n.value = -n.value;
    n.negative = !n.negative;
    return n;
}

// A number without its sign: decimal (exact when written as a whole number
// below 2^64), hexadecimal, Inf or NaN.
Number parseUnsigned(Cursor &c) {
    Number n;
    if (c.startsWith("Inf")) {
        c.pos += 3;
        n.value = HUGE_VAL;
        return n;
    }
    if (c.startsWith("NaN")) {
        c.pos += 3;
        n.value = std::numeric_limits<double>::quiet_NaN();
        return n;
    }
    const char *start = c.text.c_str() + c.pos;
    char *end = nullptr;
    if (start[0] == '0' && (start[1] == 'x' || start[1] == 'X')) {
        // strtoull would also take spaces and a sign after the 0x.
        if (std::isxdigit(static_cast<unsigned char>(start[2])) == 0) {
            throw LiteralError("bad hexadecimal number" + c.at());
        }
        errno = 0;
        n.magnitude = std::strtoull(start + 2, &end, 16);
        if (errno == ERANGE) {
            throw LiteralError("hexadecimal number too large" + c.at());
        }
        n.exact = true;
        n.value = static_cast<double>(n.magnitude);
    } else {
        // strtod alone would also take a sign, "inf", "nan" and hex floats.
        if (std::isdigit(static_cast<unsigned char>(start[0])) == 0 &&
            !(start[0] == '.' && std::isdigit(static_cast<unsigned char>(start[1])) != 0)) {
            throw LiteralError("expected a number" + c.at());
        }
        n.value = std::strtod(start, &end);
        const std::string token(start, static_cast<size_t>(end - start));
        if (token.find_first_not_of("0123456789") == std::string::npos) {
            // Exact up to 2^64 - 1; beyond that the double saturates as in MATLAB.
            errno = 0;
            n.magnitude = std::strtoull(token.c_str(), nullptr, 10);
            n.exact = errno != ERANGE;
        }
    }
    c.pos = static_cast<size_t>(end - c.text.c_str());
    return n;
}

// A number with at most one sign, white space allowed after it: "-5", "- 5".
Number parseSigned(Cursor &c) {
    c.skipSpace();
    const bool negative = c.accept('-');
    if (!negative) {
        c.accept('+');
    }
    c.skipSpace();
    const Number n = parseUnsigned(c);
    return negative ? negated(n) : n;
}

// An operand inside brackets: any run of unary signs, then a number.
Number parseOperand(Cursor &c) {
    bool negative = false;
    for (;;) {
        c.skipSpace();
        if (c.atEnd() || (c.text[c.pos] != '-' && c.text[c.pos] != '+')) {
            break;
        }
        negative = negative != (c.text[c.pos] == '-');
        ++c.pos;
    }
    const Number n = parseUnsigned(c);
    return negative ? negated(n) : n;
}

// One element of a matrix: operands joined by binary + and -, evaluated in
// double arithmetic as MATLAB does. A sign with white space before it and
// none after it is unary and starts the next element: [1 -2] is two
// elements, [1 - 2], [1-2] and [1- 2] are one.
Number parseElement(Cursor &c) {
    Number sum = parseOperand(c);
    for (;;) {
        const bool spaceBefore = c.skipSpace();
        if (c.atEnd() || (c.text[c.pos] != '-' && c.text[c.pos] != '+')) {
            return sum;
        }
        const bool spaceAfter = c.pos + 1 < c.text.size() && isSpace(c.text[c.pos + 1]);
        if (spaceBefore && !spaceAfter) {
            return sum;
        }
        const bool minus = c.text[c.pos++] == '-';
        const Number rhs = parseOperand(c);
        Number result;
        result.value = minus ? sum.value - rhs.value : sum.value + rhs.value;
        sum = result;
    }
}

Node parseMatrix(Cursor &c) {
    Node node;
    node.kind = Node::Kind::matrix;
    node.pos = c.pos;
    c.expect('[');
    std::vector<std::vector<Number>> rows(1);
    while (!c.accept(']')) {
        if (c.atEnd()) {
            throw LiteralError("unterminated '['");
        }
        if (c.accept(';')) {
            rows.emplace_back();
            continue;
        }
        if (c.accept(',')) {
            continue;
        }
        rows.back().push_back(parseElement(c));
    }
    if (rows.size() > 1 && rows.back().empty()) {
        rows.pop_back();
    }
    node.m = rows[0].empty() ? 0 : rows.size();
    node.n = rows[0].size();
    for (const auto &row : rows) {
        if (row.size() != node.n) {
            throw LiteralError("rows of a matrix differ in length");
        }
    }
    for (size_t j = 0; j < node.n; ++j) {
        for (size_t i = 0; i < node.m; ++i) {
            node.elements.push_back(rows[i][j]);
        }
    }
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
    node.n = node.elements.size();
    return node;
}

Node parseExpression(Cursor &c);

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
    for (int i = 0; i < most; ++i) {
        node.args.push_back(parseExpression(c));
        if (i + 1 < fewest) {
            c.expect(',');
        } else if (i + 1 == most || !c.accept(',')) {
            break;
        }
    }
    c.expect(')');
    return node;
}

Node parseExpression(Cursor &c) {
    if (++c.depth > maxDepth) {
        throw LiteralError("more than " + std::to_string(maxDepth) + " levels of nesting" + c.at());
    }
    c.skipSpace();
    Node node;
    if (c.peek('[')) {
        node = parseMatrix(c);
    } else if (c.peek('\'')) {
        node = parseString(c);
    } else if (!c.atEnd() && std::isalpha(static_cast<unsigned char>(c.text[c.pos])) != 0 &&
               !c.startsWith("Inf") && !c.startsWith("NaN")) {
        const size_t pos = c.pos;
        const std::string name = c.identifier();
        if ((name == "true" || name == "false") && !c.peek('(')) {
            node.kind = Node::Kind::truth;
            node.pos = pos;
            node.elements.push_back(codeUnit(name == "true" ? 1U : 0U));
        } else {
            node = parseCall(c, name, pos);
        }
    } else {
        node.pos = c.pos;
        node.elements.push_back(parseSigned(c));
        node.text = c.text.substr(node.pos, c.pos - node.pos);
    }
    --c.depth;
    return node;
}

} // namespace

Node parseLiteral(const std::string &text) {
    Cursor c{text};
    Node tree = parseExpression(c);
    c.skipSpace();
    if (!c.atEnd()) {
        throw LiteralError("unexpected text" + c.at());
    }
    return tree;
}

} // namespace mexhost
