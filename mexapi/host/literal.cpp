// A small MATLAB-like literal language for arguments:
//   uint8([97 98 99 100])   uint32(0x61626364)   double([1 2; 3 4])
//   int16(-5)  single(1.5)  logical([1 0])  true  char('ab')  'text'  [1 2 3]
//   uint8([])  zeros(1, 0, 'uint8')  complex(uint8([1 2]), uint8([3 4]))
//   sparse(logical([1 0; 0 1]))  sparse([0 2.5])  (its nonzeros stored)
//   cell(1, 2)  struct()  mxarray(16, 1, 1)  (any class number, zeroed data)
// Matrices list rows separated by ';' and are stored down the columns.
//
// Every size is checked against what the host can address before anything is
// allocated, and every array made on the way is owned until it is handed
// out, so a literal that fails to parse leaves no array behind.
#include "host.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

namespace mexhost {

namespace {

// Deep enough for any literal a person writes; keeps a hostile one from
// exhausting the stack.
constexpr int maxDepth = 64;

// value is filled in for each form of number; magnitude counts only when integer is set. For -5
// that gives value -5.0, negative true, magnitude 5. Conversions to integer classes prefer
// magnitude, because a double cannot tell 9007199254740993 from 9007199254740992.
struct Number {
    double value = 0.0;
    bool integer = false; // written as an integer: magnitude holds it exactly
    bool negative = false;
    std::uint64_t magnitude = 0;
};

// Unless zeroed is set, real holds m * n entries, and imag as many when complex is set. With
// zeroed set the lists are empty, so code that indexes them must test zeroed first. The defaults
// describe a 0x0 double.
struct Value {
    mxClassID classid = mxDOUBLE_CLASS;
    size_t m = 0;
    size_t n = 0;
    bool complex = false;
    bool zeroed = false;      // from zeros(): every element 0, none listed
    std::vector<Number> real; // column-major
    std::vector<Number> imag;
};

struct ArrayDeleter {
    void operator()(mxArray *array) const { mxDestroyArray(array); }
};
using OwnedArray = std::unique_ptr<mxArray, ArrayDeleter>;

// An expression's outcome: a value still to be made into an array, or an
// array made directly (cell, struct, mxarray, sparse).
struct Parsed {
    // Ignored once made is set; createFromLiteral and parseValue both test made first.
    Value value;
    OwnedArray made;
};

// Thrown from any depth of the parser and caught in createFromLiteral, where its message becomes
// the caller's error text.
struct SyntaxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ClassName {
    const char *name;
    mxClassID classid;
};

// Read in both directions: classByName goes from name to number, nameOf from number to name.
const ClassName classNames[] = {
    {"double", mxDOUBLE_CLASS}, {"single", mxSINGLE_CLASS},   {"int8", mxINT8_CLASS},
    {"uint8", mxUINT8_CLASS},   {"int16", mxINT16_CLASS},     {"uint16", mxUINT16_CLASS},
    {"int32", mxINT32_CLASS},   {"uint32", mxUINT32_CLASS},   {"int64", mxINT64_CLASS},
    {"uint64", mxUINT64_CLASS}, {"logical", mxLOGICAL_CLASS}, {"char", mxCHAR_CLASS},
    {"cell", mxCELL_CLASS},     {"struct", mxSTRUCT_CLASS},
};

bool classByName(const std::string &name, mxClassID &classid) {
    for (const ClassName &c : classNames) {
        // cell and struct are in the table so that nameOf can print them, but they are not
        // conversions, so they are passed over here.
        if (name == c.name && c.classid != mxCELL_CLASS && c.classid != mxSTRUCT_CLASS) {
            classid = c.classid;
            return true;
        }
    }
    // classid is left as it was, so a caller's default, such as double, survives a failed lookup.
    return false;
}

std::string nameOf(mxClassID classid) {
    for (const ClassName &c : classNames) {
        if (c.classid == classid) {
            return c.name;
        }
    }
    // mxarray() accepts numbers outside the table, and messages about those still need a name: the
    // number itself.
    return "class " + std::to_string(static_cast<int>(classid));
}

std::string shapeText(size_t m, size_t n, const std::string &kind) {
    return "a " + std::to_string(m) + "x" + std::to_string(n) + " " + kind + " array";
}

// An array's data needs m * n * element size bytes; no object can be larger
// than the pointer difference type spans, whatever memory there is.
void checkAddressable(size_t m, size_t n, size_t size, const std::string &kind) {
    const auto limit = static_cast<size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    // Dividing the limit instead of multiplying the sizes keeps the test itself from wrapping. The
    // first half must come first: once m <= limit / n holds, m * n in the second half cannot
    // overflow. With a 64-bit limit of 2^63 - 1 and m = n = 2^32, limit / n is 2^31 - 1, so the
    // size is refused.
    if ((n != 0 && m > limit / n) || (size != 0 && m * n > limit / size)) {
        throw SyntaxError(shapeText(m, n, kind) + " is more than this host can address");
    }
}

// The size check runs before the host is asked for memory, so an impossible shape and a failed
// allocation get different messages. The new array goes straight into an owner, which frees it if
// a later step throws.
OwnedArray createOrFail(mxClassID classid, size_t m, size_t n, mxComplexity flag,
                        const std::string &kind) {
    checkAddressable(m, n, mxhostElementSize(classid), kind);
    OwnedArray array(mxhostCreateArray(classid, m, n, flag));
    if (!array) {
        throw SyntaxError("not enough memory for " + shapeText(m, n, kind));
    }
    return array;
}

// Marked as an exact integer, the same as a written 0, so integer classes take it from the
// magnitude.
Number zero() { return Number{0.0, true, false, 0}; }

// The reading position shared by all the parse functions. It refers to the text and does not copy
// it, so the text must outlive the cursor. pos stays between 0 and text.size(), and each function
// leaves it just after what it read.
struct Cursor {
    const std::string &text;
    size_t pos = 0;
    int depth = 0;

    // Positions in messages count from 1, while pos counts from 0.
    std::string at() const { return " at position " + std::to_string(pos + 1); }
    void skipSpace() {
        // The cast matters: isspace is undefined for a negative char, which a byte of 0x80 or more
        // becomes where char is signed.
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])) != 0) {
            ++pos;
        }
    }
    // Moves past white space even when the answer is false. Callers rely on this: after a failed
    // peek or accept, pos is at the next visible character or at the end of the text.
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
            throw SyntaxError(std::string("expected '") + c + "'" + at());
        }
    }
    // May return an empty string or a name that starts with a digit; parseExpression checks for a
    // letter before calling it.
    std::string identifier() {
        skipSpace();
        const size_t start = pos;
        while (pos < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[pos])) != 0 || text[pos] == '_')) {
            ++pos;
        }
        return text.substr(start, pos - start);
    }
    // Compares at pos exactly, without skipping spaces. If less text remains than the word is
    // long, the result is false.
    bool startsWith(const char *word) const {
        return text.compare(pos, std::strlen(word), word) == 0;
    }
};

// Reads an optional sign, then Inf, NaN, a hexadecimal or a decimal number. Spaces may stand
// between the sign and the digits, so [1 - 2] reads as the two elements 1 and -2, just like [1
// -2].
Number parseNumber(Cursor &c) {
    c.skipSpace();
    bool negative = false;
    if (c.accept('-')) {
        negative = true;
    } else {
        c.accept('+');
    }
    c.skipSpace();
    Number n;
    n.negative = negative;
    if (c.startsWith("Inf")) {
        c.pos += 3;
        n.value = negative ? -HUGE_VAL : HUGE_VAL;
        // integer stays false, so conversions work from value and saturate: int8(-Inf) becomes
        // -128.
        return n;
    }
    if (c.startsWith("NaN")) {
        c.pos += 3;
        n.value = std::numeric_limits<double>::quiet_NaN();
        return n;
    }
    const char *start = c.text.c_str() + c.pos;
    char *end = nullptr;
    // Looking ahead cannot run past the text: c_str() ends in a null character, and each further
    // character is looked at only when the one before it matched.
    if (start[0] == '0' && (start[1] == 'x' || start[1] == 'X')) {
        // strtoull would also take spaces and a sign after the 0x.
        if (std::isxdigit(static_cast<unsigned char>(start[2])) == 0) {
            throw SyntaxError("bad hexadecimal number" + c.at());
        }
        // strtoull reports overflow through errno but does not clear it on success, so a leftover
        // ERANGE would look like an overflow here.
        errno = 0;
        n.magnitude = std::strtoull(start + 2, &end, 16);
        if (errno == ERANGE) {
            throw SyntaxError("hexadecimal number too large" + c.at());
        }
        n.integer = true;
        const double magnitude = static_cast<double>(n.magnitude);
        n.value = negative ? -magnitude : magnitude;
    } else {
        // strtod alone would also take a second sign, "inf", "nan" and hex floats.
        if (std::isdigit(static_cast<unsigned char>(start[0])) == 0 &&
            !(start[0] == '.' && std::isdigit(static_cast<unsigned char>(start[1])) != 0)) {
            throw SyntaxError("expected a number" + c.at());
        }
        const double value = std::strtod(start, &end);
        n.value = negative ? -value : value;
        // Just the characters strtod consumed. A token of digits alone, such as 1000, is read
        // again as an exact integer; 1e3 and 1.0 keep only their double.
        const std::string token(start, static_cast<size_t>(end - start));
        if (token.find_first_not_of("0123456789") == std::string::npos) {
            // Exact up to 2^64 - 1; beyond that the double saturates as in MATLAB.
            errno = 0;
            n.magnitude = std::strtoull(token.c_str(), nullptr, 10);
            // For 18446744073709551616, which is 2^64, strtoull overflows, integer stays false and
            // the double is used instead.
            n.integer = errno != ERANGE;
        }
    }
    // Both branches have set end to the first character they did not consume; this turns it back
    // into an offset.
    c.pos = static_cast<size_t>(end - c.text.c_str());
    return n;
}

// Collects rows as written and then turns them into column order. Elements are plain numbers, not
// expressions, so a matrix adds no nesting. Commas are skipped like spaces.
Value parseMatrix(Cursor &c) {
    c.expect('[');
    std::vector<std::vector<Number>> rows(1);
    while (!c.accept(']')) {
        // The failed accept above has already skipped spaces, so reaching the end here means that
        // no closing bracket follows.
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
    // A ';' just before the bracket opens a row that gets no elements; dropping it makes [1 2;] a
    // 1x2 matrix. An empty row elsewhere stays and fails the length check below, as in [1;;2].
    if (rows.size() > 1 && rows.back().empty()) {
        rows.pop_back();
    }
    Value v;
    // With no elements the result is 0x0, not 1x0, since rows starts out with one empty row.
    v.m = rows[0].empty() ? 0 : rows.size();
    v.n = rows[0].size();
    for (const auto &row : rows) {
        if (row.size() != v.n) {
            throw SyntaxError("rows of a matrix differ in length");
        }
    }
    // Columns outside, rows inside: [1 2; 3 4] is listed as 1 3 2 4.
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
        // Read directly from the text rather than through accept or peek, which would drop spaces
        // inside the string.
        const char ch = c.text[c.pos++];
        if (ch == '\'') {
            // A doubled quote stands for one quote character, so 'it''s' has four elements; a
            // single one ends the string.
            if (c.pos < c.text.size() && c.text[c.pos] == '\'') {
                ++c.pos;
            } else {
                break;
            }
        }
        Number n;
        n.integer = true;
        // The cast through unsigned char keeps bytes of 0x80 and above from turning into huge
        // magnitudes.
        n.magnitude = static_cast<unsigned char>(ch);
        n.value = static_cast<double>(n.magnitude);
        v.real.push_back(n);
    }
    v.m = 1;
    v.n = v.real.size();
    return v;
}

// A whole number as written (1000, 1e3, 0x3E8). tooLarge: it is 2^64 or more,
// which no size or class number can be.
std::uint64_t parseWhole(Cursor &c, const char *what, bool &tooLarge) {
    c.skipSpace();
    // Taken before parsing, so the message points at the start of the number and not past it.
    const std::string at = c.at();
    const Number n = parseNumber(c);
    tooLarge = false;
    // -0 is accepted as 0. Other negative integers fall through to the test below, which fails on
    // the sign and leads to the throw.
    if (n.integer && (!n.negative || n.magnitude == 0)) {
        return n.magnitude;
    }
    if (std::isfinite(n.value) && n.value >= 0.0 && std::floor(n.value) == n.value) {
        // Checked before the cast, because converting a double of 2^64 or more to a 64-bit integer
        // is undefined.
        tooLarge = n.value >= 18446744073709551616.0;
        return tooLarge ? 0 : static_cast<std::uint64_t>(n.value);
    }
    throw SyntaxError(std::string(what) + " must be a nonnegative whole number" + at);
}

// Limits one dimension only; the product of two is left to checkAddressable. The start is kept so
// that the message can quote the size as the user wrote it.
size_t parseCount(Cursor &c) {
    c.skipSpace();
    const size_t start = c.pos;
    bool tooLarge = false;
    const std::uint64_t count = parseWhole(c, "a size", tooLarge);
    if (tooLarge ||
        count > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
        throw SyntaxError("size " + c.text.substr(start, c.pos - start) + " at position " +
                          std::to_string(start + 1) + " is more than this host can address");
    }
    return static_cast<size_t>(count);
}

mxClassID parseClassNumber(Cursor &c) {
    c.skipSpace();
    const size_t start = c.pos;
    bool tooLarge = false;
    const std::uint64_t number = parseWhole(c, "a class number", tooLarge);
    // The number passes through int on its way to the enumeration, so anything above the int
    // maximum is refused instead of being cut short.
    if (tooLarge || number > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        throw SyntaxError("class number " + c.text.substr(start, c.pos - start) + " at position " +
                          std::to_string(start + 1) + " is too large");
    }
    return static_cast<mxClassID>(static_cast<int>(number));
}

// Writes out the zeros that zeros() leaves implied, for when they must be paired with listed
// elements. The product cannot wrap, because zeros() has already put m and n through
// checkAddressable.
void listElements(Value &v) {
    if (v.zeroed) {
        v.real.assign(v.m * v.n, zero());
        v.zeroed = false;
    }
}

// NaN counts as nonzero, so sparse() stores it; negative zero compares equal to 0 and is dropped.
bool isNonzero(const Number &n) { return n.value != 0.0 || std::isnan(n.value); }

// MATLAB refuses to turn NaN into a logical rather than pick a value for it.
void checkConvertible(const Value &v) {
    if (v.classid != mxLOGICAL_CLASS) {
        return;
    }
    for (const std::vector<Number> *part : {&v.real, &v.imag}) {
        for (const Number &n : *part) {
            if (std::isnan(n.value)) {
                throw SyntaxError("NaN cannot be converted to logical");
            }
        }
    }
}

// A sparse array holding the value's nonzeros, down the columns.
OwnedArray makeSparse(const Value &v) {
    // Works in two passes: the first counts the nonzeros so the array can be created with exactly
    // that much room, the second fills it. Both use the same test, so the second pass writes as
    // many elements as were counted.
    if ((v.classid != mxDOUBLE_CLASS && v.classid != mxLOGICAL_CLASS) ||
        (v.classid == mxLOGICAL_CLASS && v.complex)) {
        throw SyntaxError("sparse() takes a real logical or a double value, not " +
                          std::string(v.complex ? "complex " : "") + nameOf(v.classid));
    }
    checkConvertible(v);
    // zeroed is tested first because the lists are empty then. A complex element is kept when
    // either part is nonzero, and both parts are then stored.
    const auto nonzero = [&v](size_t k) {
        return !v.zeroed && (isNonzero(v.real[k]) || (v.complex && isNonzero(v.imag[k])));
    };
    size_t stored = 0;
    for (size_t k = 0; !v.zeroed && k < v.real.size(); ++k) {
        stored += nonzero(k) ? 1U : 0U;
    }
    const std::string kind = "sparse " + nameOf(v.classid);
    // Besides the stored elements, n + 1 column starts.
    const auto limit = static_cast<size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    // The comparison is >= because n + 1 entries are needed. With 8-byte indices and a limit of
    // 2^63 - 1 the quotient is 2^60 - 1, so the largest n let through is 2^60 - 2.
    if (v.n >= limit / sizeof(mwIndex)) {
        throw SyntaxError(shapeText(v.m, v.n, kind) + " is more than this host can address");
    }
    OwnedArray array(
        mxhostCreateSparse(v.classid, v.m, v.n, stored, v.complex ? mxCOMPLEX : mxREAL));
    if (!array) {
        throw SyntaxError("not enough memory for " + shapeText(v.m, v.n, kind));
    }
    auto *real = reinterpret_cast<unsigned char *>(mxGetPr(array.get()));
    auto *imag = reinterpret_cast<unsigned char *>(mxGetPi(array.get()));
    mwIndex *ir = mxGetIr(array.get());
    mwIndex *jc = mxGetJc(array.get());
    size_t next = 0;
    for (size_t j = 0; j < v.n && !v.zeroed; ++j) {
        // Column j's elements occupy slots jc[j] up to, but not including, jc[j + 1]. For [0 2.5],
        // jc is 0 0 1: column 0 is empty and column 1 holds one element.
        jc[j] = next;
        for (size_t i = 0; i < v.m; ++i) {
            const size_t k = j * v.m + i;
            if (!nonzero(k)) {
                continue;
            }
            if (v.classid == mxLOGICAL_CLASS) {
                real[next] = 1;
            } else {
                std::memcpy(real + next * sizeof(double), &v.real[k].value, sizeof(double));
                if (imag != nullptr) {
                    std::memcpy(imag + next * sizeof(double), &v.imag[k].value, sizeof(double));
                }
            }
            // next moves on only after the values are written, so value and row index share a
            // slot. Row indices rise within a column because i does.
            ir[next++] = i;
        }
    }
    // The last column start closes the final column and equals the number of stored elements.
    jc[v.n] = next;
    return array;
}

Parsed parseExpression(Cursor &c);

// A value, not an array made directly.
Value parseValue(Cursor &c, const std::string &name) {
    // Arguments are whole expressions, so this call is where nesting comes from; parseExpression
    // counts the levels.
    Parsed p = parseExpression(c);
    if (p.made) {
        throw SyntaxError(name + "() takes a full numeric value, not " +
                          describeShape(p.made.get()));
    }
    // The move is needed because p.value is a member, not a local variable, and would otherwise be
    // copied with all its elements.
    return std::move(p.value);
}

bool isFunction(const std::string &name) {
    // Needed only as a place for classByName to write; the class found is not used here.
    mxClassID classid = mxDOUBLE_CLASS;
    for (const char *known : {"complex", "sparse", "zeros", "cell", "struct", "mxarray"}) {
        if (name == known) {
            return true;
        }
    }
    return classByName(name, classid);
}

Parsed parseCall(Cursor &c, const std::string &name) {
    // Tested before the '(' is expected, so a misspelled name is reported as unknown even when no
    // parenthesis follows.
    if (!isFunction(name)) {
        throw SyntaxError("unknown function '" + name + "'");
    }
    Parsed p;
    c.expect('(');
    mxClassID classid = mxDOUBLE_CLASS;
    if (classByName(name, classid)) {
        p.value = parseValue(c, name);
        p.value.classid = classid;
    } else if (name == "complex") {
        p.value = parseValue(c, name);
        c.expect(',');
        Value im = parseValue(c, name);
        if (p.value.complex || im.complex || im.m != p.value.m || im.n != p.value.n) {
            throw SyntaxError("complex() takes two real values of one size");
        }
        // If just one side came from zeros(), both are listed so that real and imag have equal
        // lengths: complex(zeros(1, 2), [3 4]) gets two listed zeros as its real part. If both
        // did, they stay unlisted and makeFull stores nothing.
        if (p.value.zeroed != im.zeroed) {
            listElements(p.value);
            listElements(im);
        }
        p.value.complex = true;
        p.value.imag = std::move(im.real);
    } else if (name == "sparse") {
        p.made = makeSparse(parseValue(c, name));
    } else if (name == "zeros") {
        p.value.m = parseCount(c);
        c.expect(',');
        p.value.n = parseCount(c);
        if (c.accept(',')) {
            // The class name is read as a char value, so its characters are put back together into
            // text before the lookup. Without a third argument the class stays double.
            const Value cls = parseString(c);
            std::string text;
            for (const Number &ch : cls.real) {
                text += static_cast<char>(ch.magnitude);
            }
            if (!classByName(text, p.value.classid)) {
                throw SyntaxError("unknown class '" + text + "'");
            }
        }
        // Checked here as well as at creation, because listElements may multiply m by n before any
        // array exists.
        checkAddressable(p.value.m, p.value.n, mxhostElementSize(p.value.classid),
                         nameOf(p.value.classid));
        p.value.zeroed = true;
    } else if (name == "cell" || name == "struct" || name == "mxarray") {
        mxClassID made = name == "cell" ? mxCELL_CLASS : mxSTRUCT_CLASS;
        // struct() takes no arguments and keeps this 1x1 size; cell and mxarray overwrite it.
        size_t m = 1;
        size_t n = 1;
        if (name == "mxarray") {
            made = parseClassNumber(c);
            c.expect(',');
        }
        if (name != "struct") {
            m = parseCount(c);
            c.expect(',');
            n = parseCount(c);
        }
        p.made = createOrFail(made, m, n, mxREAL, nameOf(made));
    }
    c.expect(')');
    return p;
}

Parsed parseExpression(Cursor &c) {
    // Level 64 is accepted and level 65 throws; uint8([1 2]) uses two. The count goes down only on
    // a normal return, which is enough because a throw abandons the cursor.
    if (++c.depth > maxDepth) {
        throw SyntaxError("more than " + std::to_string(maxDepth) + " levels of nesting" + c.at());
    }
    c.skipSpace();
    Parsed p;
    if (c.peek('[')) {
        p.value = parseMatrix(c);
    } else if (c.peek('\'')) {
        p.value = parseString(c);
    } else if (c.pos < c.text.size() &&
               std::isalpha(static_cast<unsigned char>(c.text[c.pos])) != 0 &&
               !c.startsWith("Inf") && !c.startsWith("NaN")) {
        const std::string name = c.identifier();
        // With a parenthesis after it, true is treated as a function name, and parseCall rejects
        // it as unknown.
        if ((name == "true" || name == "false") && !c.peek('(')) {
            p.value.classid = mxLOGICAL_CLASS;
            p.value.real.push_back(name == "true" ? Number{1.0, true, false, 1} : zero());
            p.value.m = 1;
            p.value.n = 1;
        } else {
            p = parseCall(c, name);
        }
    } else {
        // Anything unrecognized ends up here, including empty text, which gives "expected a number
        // at position 1".
        p.value.real.push_back(parseNumber(c));
        p.value.m = 1;
        p.value.n = 1;
    }
    --c.depth;
    return p;
}

// MATLAB's conversion: round half away from zero, saturate, NaN to 0.
template <typename T> T toInteger(const Number &n) {
    constexpr auto lo = std::numeric_limits<T>::min();
    constexpr auto hi = std::numeric_limits<T>::max();
    // Exact integers skip the double, so uint64(18446744073709551615) keeps its last digit.
    if (n.integer) {
        if (n.negative) {
            if (n.magnitude == 0) {
                return 0;
            }
            if (lo == 0) {
                return 0;
            }
            // lo itself cannot be negated in its own type for int64, so one is added before
            // negating and again afterwards. For int8: -(-128 + 1) + 1 = 128. Then -200 has
            // magnitude 200 >= 128 and gives -128, while -5 is converted directly.
            const std::uint64_t limit = static_cast<std::uint64_t>(-(lo + 1)) + 1U;
            return n.magnitude >= limit ? lo
                                        : static_cast<T>(-static_cast<std::int64_t>(n.magnitude));
        }
        return n.magnitude >= static_cast<std::uint64_t>(hi) ? hi : static_cast<T>(n.magnitude);
    }
    if (std::isnan(n.value)) {
        return 0;
    }
    // Rounding comes before the range tests: 2.5 becomes 3, -2.5 becomes -3, and 300.4 becomes
    // 300, which uint8 then saturates to 255.
    const double r = std::round(n.value);
    if (r <= static_cast<double>(lo)) {
        return lo;
    }
    // Equality must count as too large: the int64 maximum rounds up to 2^63 as a double, and
    // casting 2^63 to int64 would be undefined.
    if (r >= static_cast<double>(hi)) {
        return hi;
    }
    return static_cast<T>(r);
}

// Copies bytes instead of writing through a T pointer, since the buffer arrives as a double
// pointer whatever the class is. index counts elements, not bytes.
template <typename T> void put(unsigned char *data, size_t index, T value) {
    std::memcpy(data + index * sizeof(T), &value, sizeof(T));
}

// Converts each number to the class and writes it in one step. data must have room for
// numbers.size() elements of that class; a class not listed writes nothing.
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

OwnedArray makeFull(const Value &v) {
    // Done before the array is created, so a refused NaN costs no allocation.
    checkConvertible(v);
    OwnedArray array = createOrFail(v.classid, v.m, v.n, v.complex ? mxCOMPLEX : mxREAL,
                                    (v.complex ? "complex " : "") + nameOf(v.classid));
    // A zeroed value has nothing listed, so the array's data stays as it was created.
    if (!v.zeroed) {
        store(v.classid, v.real, reinterpret_cast<unsigned char *>(mxGetPr(array.get())));
        if (v.complex) {
            store(v.classid, v.imag, reinterpret_cast<unsigned char *>(mxGetPi(array.get())));
        }
    }
    return array;
}

} // namespace

// On success the caller owns the returned array and error is left untouched; on failure the result
// is null and error says why.
mxArray *createFromLiteral(const std::string &text, std::string &error) {
    Cursor c{text};
    try {
        Parsed p = parseExpression(c);
        c.skipSpace();
        // parseExpression stops after one complete expression, so leftovers such as the second
        // number in "1 2" must be caught here.
        if (c.pos != text.size()) {
            throw SyntaxError("unexpected text" + c.at());
        }
        // Ownership is given up only in this last step, after everything that can throw.
        return p.made ? p.made.release() : makeFull(p.value).release();
    } catch (const SyntaxError &e) {
        error = e.what();
    } catch (const std::bad_alloc &) {
        error = "out of memory";
    } catch (const std::length_error &) {
        error = "out of memory";
    }
    return nullptr;
}

} // namespace mexhost
