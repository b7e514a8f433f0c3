// A small MATLAB-like literal language for arguments:
//   uint8([97 98 99 100])   uint32(0x61626364)   double([1 2; 3 4])
//   int16(-5)  single(1.5)  logical([1 0])  char('ab')  'text'  [1 2 3]
//   uint8([])  zeros(1, 0, 'uint8')  complex(uint8([1 2]), uint8([3 4]))
//   cell(1, 2)  struct()  mxarray(16, 1, 1)  (any class number, zeroed data)
// Matrices list rows separated by ';' and are stored down the columns.
#include "host.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace mexhost {

namespace {

struct Number {
    double value = 0.0;
    bool integer = false; // written as an integer: magnitude holds it exactly
    bool negative = false;
    std::uint64_t magnitude = 0;
};

struct Value {
    mxClassID classid = mxDOUBLE_CLASS;
    size_t m = 0;
    size_t n = 0;
    bool complex = false;
    std::vector<Number> real; // column-major
    std::vector<Number> imag;
};

struct SyntaxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ClassName {
    const char *name;
    mxClassID classid;
};

const ClassName classNames[] = {
    {"double", mxDOUBLE_CLASS}, {"single", mxSINGLE_CLASS},   {"int8", mxINT8_CLASS},
    {"uint8", mxUINT8_CLASS},   {"int16", mxINT16_CLASS},     {"uint16", mxUINT16_CLASS},
    {"int32", mxINT32_CLASS},   {"uint32", mxUINT32_CLASS},   {"int64", mxINT64_CLASS},
    {"uint64", mxUINT64_CLASS}, {"logical", mxLOGICAL_CLASS}, {"char", mxCHAR_CLASS},
};

bool classByName(const std::string &name, mxClassID &classid) {
    for (const ClassName &c : classNames) {
        if (name == c.name) {
            classid = c.classid;
            return true;
        }
    }
    return false;
}

Number fromDouble(double value) {
    Number n;
    n.value = value;
    return n;
}

struct Cursor {
    const std::string &text;
    size_t pos = 0;

    void skipSpace() {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])) != 0) {
            ++pos;
        }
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
            throw SyntaxError(std::string("expected '") + c + "' at position " +
                              std::to_string(pos + 1));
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

Number parseNumber(Cursor &c) {
    c.skipSpace();
    bool negative = false;
    if (c.accept('-')) {
        negative = true;
    } else {
        c.accept('+');
    }
    c.skipSpace();
    const char *start = c.text.c_str() + c.pos;
    Number n;
    n.negative = negative;
    if (std::strncmp(start, "Inf", 3) == 0) {
        c.pos += 3;
        n.value = negative ? -HUGE_VAL : HUGE_VAL;
        return n;
    }
    if (std::strncmp(start, "NaN", 3) == 0) {
        c.pos += 3;
        n.value = std::numeric_limits<double>::quiet_NaN();
        return n;
    }
    char *end = nullptr;
    if (start[0] == '0' && (start[1] == 'x' || start[1] == 'X')) {
        n.magnitude = std::strtoull(start + 2, &end, 16);
        if (end == start + 2) {
            throw SyntaxError("bad hexadecimal number at position " + std::to_string(c.pos + 1));
        }
        n.integer = true;
    } else {
        const double value = std::strtod(start, &end);
        if (end == start) {
            throw SyntaxError("expected a number at position " + std::to_string(c.pos + 1));
        }
        const std::string token(start, static_cast<size_t>(end - start));
        if (token.find_first_not_of("0123456789") == std::string::npos) {
            n.magnitude = std::strtoull(token.c_str(), nullptr, 10);
            n.integer = true;
        } else {
            n.value = negative ? -value : value;
        }
    }
    if (n.integer) {
        const double magnitude = static_cast<double>(n.magnitude);
        n.value = negative ? -magnitude : magnitude;
    }
    c.pos = static_cast<size_t>(end - c.text.c_str());
    return n;
}

Value parseMatrix(Cursor &c) {
    c.expect('[');
    std::vector<std::vector<Number>> rows(1);
    while (!c.accept(']')) {
        if (c.pos >= c.text.size()) {
            throw SyntaxError("unterminated '['");
        }
        if (c.accept(';')) {
            rows.emplace_back();
            continue;
        }
        if (c.accept(',')) {
            continue;
        }
        rows.back().push_back(parseNumber(c));
    }
    if (rows.size() > 1 && rows.back().empty()) {
        rows.pop_back();
    }
    Value v;
    v.m = rows[0].empty() ? 0 : rows.size();
    v.n = rows[0].size();
    for (const auto &row : rows) {
        if (row.size() != v.n) {
            throw SyntaxError("rows of a matrix differ in length");
        }
    }
    for (size_t j = 0; j < v.n; ++j) {
        for (size_t i = 0; i < v.m; ++i) {
            v.real.push_back(rows[i][j]);
        }
    }
    return v;
}

Value parseString(Cursor &c) {
    c.expect('\'');
    Value v;
    v.classid = mxCHAR_CLASS;
    while (true) {
        if (c.pos >= c.text.size()) {
            throw SyntaxError("unterminated string");
        }
        const char ch = c.text[c.pos++];
        if (ch == '\'') {
            if (c.pos < c.text.size() && c.text[c.pos] == '\'') {
                ++c.pos;
            } else {
                break;
            }
        }
        Number n;
        n.integer = true;
        n.magnitude = static_cast<unsigned char>(ch);
        n.value = static_cast<double>(n.magnitude);
        v.real.push_back(n);
    }
    v.m = 1;
    v.n = v.real.size();
    return v;
}

size_t parseCount(Cursor &c) {
    const Number n = parseNumber(c);
    if (!n.integer || n.negative) {
        throw SyntaxError("a size must be a whole number");
    }
    return static_cast<size_t>(n.magnitude);
}

struct Parsed {
    Value value;
    mxArray *raw = nullptr; // arrays made directly: cell, struct, any class
};

Parsed parseExpression(Cursor &c);

Parsed parseCall(Cursor &c, const std::string &name) {
    Parsed p;
    c.expect('(');
    mxClassID classid = mxDOUBLE_CLASS;
    if (classByName(name, classid)) {
        p = parseExpression(c);
        if (p.raw != nullptr) {
            throw SyntaxError(name + "() takes a numeric value");
        }
        p.value.classid = classid;
    } else if (name == "complex") {
        p = parseExpression(c);
        c.expect(',');
        Parsed im = parseExpression(c);
        if (p.raw != nullptr || im.raw != nullptr || im.value.m != p.value.m ||
            im.value.n != p.value.n) {
            throw SyntaxError("complex() takes two numeric values of one size");
        }
        p.value.complex = true;
        p.value.imag = im.value.real;
    } else if (name == "zeros") {
        p.value.m = parseCount(c);
        c.expect(',');
        p.value.n = parseCount(c);
        if (c.accept(',')) {
            const Value cls = parseString(c);
            std::string text;
            for (const Number &ch : cls.real) {
                text += static_cast<char>(ch.magnitude);
            }
            if (!classByName(text, p.value.classid)) {
                throw SyntaxError("unknown class '" + text + "'");
            }
        }
        p.value.real.assign(p.value.m * p.value.n, fromDouble(0.0));
    } else if (name == "cell" || name == "struct" || name == "mxarray") {
        mxClassID raw = name == "cell" ? mxCELL_CLASS : mxSTRUCT_CLASS;
        size_t m = 1;
        size_t n = 1;
        if (name == "mxarray") {
            raw = static_cast<mxClassID>(parseCount(c));
            c.expect(',');
        }
        if (name != "struct") {
            m = parseCount(c);
            c.expect(',');
            n = parseCount(c);
        }
        p.raw = mxhostCreateArray(raw, m, n, mxREAL);
        if (p.raw == nullptr) {
            throw SyntaxError("cannot create " + name + "()");
        }
    } else {
        throw SyntaxError("unknown function '" + name + "'");
    }
    c.expect(')');
    return p;
}

Parsed parseExpression(Cursor &c) {
    c.skipSpace();
    Parsed p;
    if (c.peek('[')) {
        p.value = parseMatrix(c);
    } else if (c.peek('\'')) {
        p.value = parseString(c);
    } else if (c.pos < c.text.size() &&
               std::isalpha(static_cast<unsigned char>(c.text[c.pos])) != 0 &&
               c.text.compare(c.pos, 3, "Inf") != 0 && c.text.compare(c.pos, 3, "NaN") != 0) {
        p = parseCall(c, c.identifier());
    } else {
        p.value.real.push_back(parseNumber(c));
        p.value.m = 1;
        p.value.n = 1;
    }
    return p;
}

// MATLAB's conversion: round half away from zero, saturate, NaN to 0.
template <typename T> T toInteger(const Number &n) {
    constexpr auto lo = std::numeric_limits<T>::min();
    constexpr auto hi = std::numeric_limits<T>::max();
    if (n.integer) {
        if (n.negative) {
            if (n.magnitude == 0) {
                return 0;
            }
            if (lo == 0) {
                return 0;
            }
            const std::uint64_t limit = static_cast<std::uint64_t>(-(lo + 1)) + 1U;
            return n.magnitude >= limit ? lo
                                        : static_cast<T>(-static_cast<std::int64_t>(n.magnitude));
        }
        return n.magnitude >= static_cast<std::uint64_t>(hi) ? hi : static_cast<T>(n.magnitude);
    }
    if (std::isnan(n.value)) {
        return 0;
    }
    const double r = std::round(n.value);
    if (r <= static_cast<double>(lo)) {
        return lo;
    }
    if (r >= static_cast<double>(hi)) {
        return hi;
    }
    return static_cast<T>(r);
}

template <typename T> void put(unsigned char *data, size_t index, T value) {
    std::memcpy(data + index * sizeof(T), &value, sizeof(T));
}

void store(mxClassID classid, const std::vector<Number> &numbers, unsigned char *data) {
    for (size_t i = 0; i < numbers.size(); ++i) {
        const Number &n = numbers[i];
        switch (classid) {
        case mxDOUBLE_CLASS:
            put(data, i, n.value);
            break;
        case mxSINGLE_CLASS:
            put(data, i, static_cast<float>(n.value));
            break;
        case mxLOGICAL_CLASS:
            put(data, i, static_cast<std::uint8_t>(n.value != 0.0 ? 1 : 0));
            break;
        case mxCHAR_CLASS:
            put(data, i, toInteger<std::uint16_t>(n));
            break;
        case mxINT8_CLASS:
            put(data, i, toInteger<std::int8_t>(n));
            break;
        case mxUINT8_CLASS:
            put(data, i, toInteger<std::uint8_t>(n));
            break;
        case mxINT16_CLASS:
            put(data, i, toInteger<std::int16_t>(n));
            break;
        case mxUINT16_CLASS:
            put(data, i, toInteger<std::uint16_t>(n));
            break;
        case mxINT32_CLASS:
            put(data, i, toInteger<std::int32_t>(n));
            break;
        case mxUINT32_CLASS:
            put(data, i, toInteger<std::uint32_t>(n));
            break;
        case mxINT64_CLASS:
            put(data, i, toInteger<std::int64_t>(n));
            break;
        case mxUINT64_CLASS:
            put(data, i, toInteger<std::uint64_t>(n));
            break;
        default:
            break;
        }
    }
}

} // namespace

mxArray *createFromLiteral(const std::string &text, std::string &error) {
    Cursor c{text};
    try {
        Parsed p = parseExpression(c);
        c.skipSpace();
        if (c.pos != text.size()) {
            mxDestroyArray(p.raw);
            throw SyntaxError("unexpected text at position " + std::to_string(c.pos + 1));
        }
        if (p.raw != nullptr) {
            return p.raw;
        }
        const Value &v = p.value;
        mxArray *array = mxhostCreateArray(v.classid, v.m, v.n, v.complex ? mxCOMPLEX : mxREAL);
        if (array == nullptr) {
            error = "cannot create the array";
            return nullptr;
        }
        store(v.classid, v.real, reinterpret_cast<unsigned char *>(mxGetPr(array)));
        if (v.complex) {
            store(v.classid, v.imag, reinterpret_cast<unsigned char *>(mxGetPi(array)));
        }
        return array;
    } catch (const SyntaxError &e) {
        error = e.what();
        return nullptr;
    }
}

} // namespace mexhost
