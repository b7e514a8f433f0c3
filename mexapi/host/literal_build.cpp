// Tree to array: each call converts the value its argument evaluates to,
// innermost first, by MATLAB's rules for that pair of classes, and the
// outermost value becomes the array.
//
// Every size is checked against what the host can address before anything is
// allocated, and every array made on the way is owned until it is handed
// out, so a literal that fails leaves no array behind.
#include "class_names.h"
#include "host.h"
#include "literal.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>

namespace host {

namespace {

struct Value {
    mxClassID classid = mxDOUBLE_CLASS;
    size_t m = 1;
    size_t n = 1;
    bool complex = false;
    bool zeroed = false;      // from zeros(): every element 0, none listed
    std::vector<Number> real; // column-major
    std::vector<Number> imag;
};

struct ArrayDeleter {
    void operator()(mxArray *array) const { mxDestroyArray(array); }
};
using OwnedArray = std::unique_ptr<mxArray, ArrayDeleter>;

// What a node evaluates to: a value still to be made into an array, or an
// array made directly (cell, struct, mxarray, sparse).
struct Evaluated {
    Value value;
    OwnedArray made;
};

std::string shapeText(size_t m, size_t n, const std::string &kind) {
    return "a " + std::to_string(m) + "x" + std::to_string(n) + " " + kind + " array";
}

// An array's data needs m * n * element size bytes; no object can be larger
// than the pointer difference type spans, whatever memory there is.
void checkAddressable(size_t m, size_t n, size_t size, const std::string &kind) {
    const auto limit = static_cast<size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    if ((n != 0 && m > limit / n) || (size != 0 && m * n > limit / size)) {
        throw LiteralError(shapeText(m, n, kind) + " is more than this host can address");
    }
}

OwnedArray createOrFail(mxClassID classid, size_t m, size_t n, mxComplexity flag,
                        const std::string &kind) {
    checkAddressable(m, n, mxhostElementSize(classid), kind);
    OwnedArray array(mxhostCreateArray(classid, m, n, flag));
    if (!array) {
        throw OutOfMemory("not enough memory for " + shapeText(m, n, kind));
    }
    return array;
}

// --- Conversion -----------------------------------------------------------

bool isFloat(mxClassID classid) { return classid == mxDOUBLE_CLASS || classid == mxSINGLE_CLASS; }

// The values an integer class (or char, stored as uint16) holds: from
// -lowest to highest.
struct IntegerRange {
    std::uint64_t highest;
    std::uint64_t lowest;
};

bool integerRange(mxClassID classid, IntegerRange &range) {
    constexpr std::uint64_t big = std::uint64_t{1} << 63U;
    switch (classid) {
    case mxINT8_CLASS:
        range = {127, 128};
        return true;
    case mxUINT8_CLASS:
        range = {255, 0};
        return true;
    case mxINT16_CLASS:
        range = {32767, 32768};
        return true;
    case mxCHAR_CLASS:
    case mxUINT16_CLASS:
        range = {65535, 0};
        return true;
    case mxINT32_CLASS:
        range = {2147483647, 2147483648U};
        return true;
    case mxUINT32_CLASS:
        range = {4294967295U, 0};
        return true;
    case mxINT64_CLASS:
        range = {big - 1, big};
        return true;
    case mxUINT64_CLASS:
        range = {std::numeric_limits<std::uint64_t>::max(), 0};
        return true;
    default:
        return false;
    }
}

Number exactNumber(bool negative, std::uint64_t magnitude) {
    Number n;
    n.exact = true;
    n.negative = negative && magnitude != 0;
    n.magnitude = magnitude;
    const auto value = static_cast<double>(magnitude);
    n.value = n.negative ? -value : value;
    return n;
}

// Saturates at the range's ends; from a double or single, rounds half away
// from zero first and takes NaN to 0.
Number toInteger(const Number &n, const IntegerRange &range) {
    if (n.exact) {
        return n.negative ? exactNumber(true, std::min(n.magnitude, range.lowest))
                          : exactNumber(false, std::min(n.magnitude, range.highest));
    }
    if (std::isnan(n.value)) {
        return exactNumber(false, 0);
    }
    const double rounded = std::round(n.value);
    const bool negative = rounded < 0.0;
    const double size = std::fabs(rounded);
    constexpr double twoTo64 = 18446744073709551616.0;
    const std::uint64_t magnitude = size >= twoTo64 ? std::numeric_limits<std::uint64_t>::max()
                                                    : static_cast<std::uint64_t>(size);
    return exactNumber(negative, std::min(magnitude, negative ? range.lowest : range.highest));
}

Number floating(double value) {
    Number n;
    n.value = value;
    return n;
}

// Rounded to single precision; the store keeps no excess precision.
double toSingle(double value) {
    const volatile float stored = static_cast<float>(value);
    return static_cast<double>(stored);
}

Number convert(const Number &n, mxClassID from, mxClassID to) {
    IntegerRange range{};
    if (integerRange(to, range)) {
        return toInteger(n, range);
    }
    switch (to) {
    case mxLOGICAL_CLASS:
        if (!n.exact && std::isnan(n.value)) {
            throw LiteralError("NaN cannot be converted to logical");
        }
        return exactNumber(false, n.exact ? (n.magnitude != 0 ? 1 : 0) : (n.value != 0.0 ? 1 : 0));
    case mxSINGLE_CLASS:
        if (!isFloat(from) && n.exact) {
            // Straight from the integer: through a double it could round twice.
            const volatile float stored = static_cast<float>(n.magnitude);
            const auto value = static_cast<double>(stored);
            return floating(n.negative ? -value : value);
        }
        return floating(toSingle(n.value));
    default:
        // double: a double literal written as an integer stops being exact.
        return floating(n.value);
    }
}

// The conversions MATLAB refuses, with its message; a bracket that mixes
// the two classes converts, and so refuses alike.
const struct {
    mxClassID from;
    mxClassID to;
    const char *message;
} refusedConversions[] = {
    {mxLOGICAL_CLASS, mxCHAR_CLASS, "Conversion to char from logical is not possible."},
};

void convertValue(Value &v, mxClassID to) {
    if (to == mxLOGICAL_CLASS && v.complex) {
        throw LiteralError("Complex values cannot be converted to logicals.");
    }
    for (const auto &refused : refusedConversions) {
        if (v.classid == refused.from && to == refused.to) {
            throw LiteralError(refused.message);
        }
    }
    for (std::vector<Number> *part : {&v.real, &v.imag}) {
        for (Number &n : *part) {
            n = convert(n, v.classid, to);
        }
    }
    v.classid = to;
}

// --- Making arrays --------------------------------------------------------

// Elements are listed one Number each; beyond this many a literal would
// take gigabytes of the host's memory for what zeros() makes without listing.
constexpr size_t maxListed = size_t{1} << 22U;

void listElements(Value &v) {
    if (v.zeroed) {
        if (v.m * v.n > maxListed) {
            throw LiteralError(shapeText(v.m, v.n, classNameOf(v.classid)) +
                               " of zeros can only stand alone or in a conversion, not in "
                               "brackets or after a sign");
        }
        v.real.assign(v.m * v.n, exactNumber(false, 0));
        if (v.complex) {
            v.imag = v.real;
        }
        v.zeroed = false;
    }
}

bool isNonzero(const Number &n) { return n.value != 0.0 || std::isnan(n.value); }

template <typename T> void put(unsigned char *data, size_t index, T value) {
    std::memcpy(data + index * sizeof(T), &value, sizeof(T));
}

// Every element already holds a value of the class, so each is only laid out.
void store(mxClassID classid, const std::vector<Number> &numbers, unsigned char *data) {
    for (size_t i = 0; i < numbers.size(); ++i) {
        const Number &n = numbers[i];
        // Two's complement of the magnitude when negative.
        const std::uint64_t bits = n.negative ? ~n.magnitude + 1U : n.magnitude;
        switch (classid) {
        case mxDOUBLE_CLASS:
            put(data, i, n.value);
            break;
        case mxSINGLE_CLASS:
            put(data, i, static_cast<float>(n.value));
            break;
        case mxLOGICAL_CLASS:
        case mxINT8_CLASS:
        case mxUINT8_CLASS:
            put(data, i, static_cast<std::uint8_t>(bits));
            break;
        case mxCHAR_CLASS:
        case mxINT16_CLASS:
        case mxUINT16_CLASS:
            put(data, i, static_cast<std::uint16_t>(bits));
            break;
        case mxINT32_CLASS:
        case mxUINT32_CLASS:
            put(data, i, static_cast<std::uint32_t>(bits));
            break;
        case mxINT64_CLASS:
        case mxUINT64_CLASS:
            put(data, i, bits);
            break;
        default:
            break;
        }
    }
}

OwnedArray makeFull(const Value &v) {
    OwnedArray array = createOrFail(v.classid, v.m, v.n, v.complex ? mxCOMPLEX : mxREAL,
                                    (v.complex ? "complex " : "") + classNameOf(v.classid));
    if (!v.zeroed) {
        store(v.classid, v.real, reinterpret_cast<unsigned char *>(mxGetPr(array.get())));
        if (v.complex) {
            store(v.classid, v.imag, reinterpret_cast<unsigned char *>(mxGetPi(array.get())));
        }
    }
    return array;
}

// A sparse array holding the value's nonzeros, down the columns.
OwnedArray makeSparse(const Value &v) {
    if ((v.classid != mxDOUBLE_CLASS && v.classid != mxLOGICAL_CLASS) ||
        (v.classid == mxLOGICAL_CLASS && v.complex)) {
        throw LiteralError("sparse() takes a real logical or a double value, not " +
                           std::string(v.complex ? "complex " : "") + classNameOf(v.classid));
    }
    const auto nonzero = [&v](size_t k) {
        return !v.zeroed && (isNonzero(v.real[k]) || (v.complex && isNonzero(v.imag[k])));
    };
    size_t stored = 0;
    for (size_t k = 0; !v.zeroed && k < v.real.size(); ++k) {
        stored += nonzero(k) ? 1U : 0U;
    }
    const std::string kind = "sparse " + classNameOf(v.classid);
    // Besides the stored elements, n + 1 column starts.
    const auto limit = static_cast<size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    if (v.n >= limit / sizeof(mwIndex)) {
        throw LiteralError(shapeText(v.m, v.n, kind) + " is more than this host can address");
    }
    OwnedArray array(
        mxhostCreateSparse(v.classid, v.m, v.n, stored, v.complex ? mxCOMPLEX : mxREAL));
    if (!array) {
        throw OutOfMemory("not enough memory for " + shapeText(v.m, v.n, kind));
    }
    auto *real = reinterpret_cast<unsigned char *>(mxGetPr(array.get()));
    auto *imag = reinterpret_cast<unsigned char *>(mxGetPi(array.get()));
    mwIndex *ir = mxGetIr(array.get());
    mwIndex *jc = mxGetJc(array.get());
    size_t next = 0;
    for (size_t j = 0; j < v.n && !v.zeroed; ++j) {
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
            ir[next++] = i;
        }
    }
    jc[v.n] = next;
    return array;
}

// --- Evaluation -----------------------------------------------------------

Evaluated evaluate(const Node &node);

std::string at(const Node &node) { return " at position " + std::to_string(node.pos + 1); }

// An argument that must be a value, not an array made directly.
// what: the function's name, "[]" for a bracket or the signs before a value.
Value valueOf(const Node &arg, const std::string &what) {
    Evaluated e = evaluate(arg);
    if (e.made) {
        const bool function = std::isalpha(static_cast<unsigned char>(what[0])) != 0;
        throw LiteralError((function ? what + "()" : what) + " takes a full numeric value, not " +
                           describeShape(e.made.get()));
    }
    return std::move(e.value);
}

// A whole number as written (1000, 1e3, 0x3E8). tooLarge: it is 2^64 or more,
// which no size or class number can be.
std::uint64_t wholeNumber(const Node &arg, const char *what, bool &tooLarge) {
    if (arg.kind != Node::Kind::number) {
        throw LiteralError("expected a number" + at(arg));
    }
    const Number &n = arg.elements[0];
    tooLarge = false;
    if (n.exact && (!n.negative || n.magnitude == 0)) {
        return n.magnitude;
    }
    if (std::isfinite(n.value) && n.value >= 0.0 && std::floor(n.value) == n.value) {
        tooLarge = n.value >= 18446744073709551616.0;
        return tooLarge ? 0 : static_cast<std::uint64_t>(n.value);
    }
    throw LiteralError(std::string(what) + " must be a nonnegative whole number" + at(arg));
}

size_t countOf(const Node &arg) {
    bool tooLarge = false;
    const std::uint64_t count = wholeNumber(arg, "a size", tooLarge);
    if (tooLarge ||
        count > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
        throw LiteralError("size " + arg.text + at(arg) + " is more than this host can address");
    }
    return static_cast<size_t>(count);
}

mxClassID classNumberOf(const Node &arg) {
    bool tooLarge = false;
    const std::uint64_t number = wholeNumber(arg, "a class number", tooLarge);
    if (tooLarge || number > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        throw LiteralError("class number " + arg.text + at(arg) + " is too large");
    }
    return static_cast<mxClassID>(static_cast<int>(number));
}

// --- MATLAB's rules for literals --------------------------------------------

// The type suffixes of hexadecimal and binary literals.
const struct {
    const char *suffix;
    mxClassID classid;
} integerSuffixes[] = {
    {"u8", mxUINT8_CLASS},   {"u16", mxUINT16_CLASS}, {"u32", mxUINT32_CLASS},
    {"u64", mxUINT64_CLASS}, {"s8", mxINT8_CLASS},    {"s16", mxINT16_CLASS},
    {"s32", mxINT32_CLASS},  {"s64", mxINT64_CLASS},
};

// Without a suffix, the smallest unsigned class that holds the value; with
// one, its class, the value's bits read in that width (two's complement for
// a signed one), and an error when the value needs more bits than that.
Value integerLiteral(const Node &node) {
    const std::uint64_t magnitude = node.elements[0].magnitude;
    Value v;
    IntegerRange range{};
    if (node.name.empty()) {
        for (const mxClassID classid :
             {mxUINT8_CLASS, mxUINT16_CLASS, mxUINT32_CLASS, mxUINT64_CLASS}) {
            v.classid = classid;
            if (integerRange(classid, range) && magnitude <= range.highest) {
                break;
            }
        }
        v.real.push_back(exactNumber(false, magnitude));
        return v;
    }
    const auto *found = std::find_if(std::begin(integerSuffixes), std::end(integerSuffixes),
                                     [&node](const auto &s) { return node.name == s.suffix; });
    if (found == std::end(integerSuffixes)) {
        throw LiteralError("unknown type suffix '" + node.name + "'" + at(node));
    }
    v.classid = found->classid;
    integerRange(v.classid, range);
    // Every bit of the width: the highest value, or for a signed class the
    // highest and lowest together.
    const std::uint64_t bits = range.lowest == 0 ? range.highest : range.highest + range.lowest;
    if (magnitude > bits) {
        throw LiteralError(node.text + at(node) + " does not fit " + classNameOf(v.classid));
    }
    const bool negative = range.lowest != 0 && magnitude > range.highest;
    v.real.push_back(negative ? exactNumber(true, bits - magnitude + 1)
                              : exactNumber(false, magnitude));
    return v;
}

// Unary signs, innermost first, each by the value's class: char and logical
// become double; an integer negates with saturation (-uint8(5) is 0,
// -int8(-128) is 127).
void applySigns(Value &v, const std::string &signs) {
    for (auto sign = signs.rbegin(); sign != signs.rend(); ++sign) {
        if (v.classid == mxCHAR_CLASS || v.classid == mxLOGICAL_CLASS) {
            convertValue(v, mxDOUBLE_CLASS);
        }
        IntegerRange range{};
        const bool integer = integerRange(v.classid, range);
        if (*sign == '+' || (integer && v.zeroed)) {
            continue;
        }
        listElements(v);
        for (std::vector<Number> *part : {&v.real, &v.imag}) {
            for (Number &n : *part) {
                n = integer
                        ? exactNumber(!n.negative, std::min(n.magnitude, n.negative ? range.highest
                                                                                    : range.lowest))
                        : floating(-n.value);
            }
        }
    }
}

// How MATLAB combines two classes in one bracket: each family with each,
// with the family of the result. char with logical is char, which the
// logical then refuses to become (refusedConversions).
enum class Family { character, integer, single, real, logical };

struct Combination {
    Family first;
    Family second;
    Family result;
};

const Combination combinations[] = {
    {Family::character, Family::character, Family::character},
    {Family::character, Family::integer, Family::character},
    {Family::character, Family::single, Family::character},
    {Family::character, Family::real, Family::character},
    {Family::character, Family::logical, Family::character},
    // Of two integer classes the leftmost one, as MATLAB takes it.
    {Family::integer, Family::integer, Family::integer},
    {Family::integer, Family::single, Family::integer},
    {Family::integer, Family::real, Family::integer},
    {Family::integer, Family::logical, Family::integer},
    {Family::single, Family::single, Family::single},
    {Family::single, Family::real, Family::single},
    {Family::single, Family::logical, Family::single},
    {Family::real, Family::real, Family::real},
    {Family::real, Family::logical, Family::real},
    {Family::logical, Family::logical, Family::logical},
};

Family familyOf(mxClassID classid) {
    IntegerRange range{};
    switch (classid) {
    case mxCHAR_CLASS:
        return Family::character;
    case mxSINGLE_CLASS:
        return Family::single;
    case mxDOUBLE_CLASS:
        return Family::real;
    case mxLOGICAL_CLASS:
        return Family::logical;
    default:
        return integerRange(classid, range) ? Family::integer : Family::real;
    }
}

// The class of [left right]: the one of the two whose family the rule
// names, the left one when both are of it.
mxClassID combinedClass(mxClassID left, mxClassID right) {
    const Family a = familyOf(left);
    const Family b = familyOf(right);
    for (const Combination &c : combinations) {
        if ((c.first == a && c.second == b) || (c.first == b && c.second == a)) {
            return c.result == a ? left : right;
        }
    }
    return left;
}

// Pieces of one bracket joined along one dimension: a 0x0 piece is left
// out; the others must agree in the other dimension.
Value joined(std::vector<Value> pieces, bool acrossColumns) {
    Value out;
    out.m = 0;
    out.n = 0;
    bool any = false;
    for (const Value &piece : pieces) {
        out.complex = out.complex || piece.complex;
        if (piece.m == 0 && piece.n == 0) {
            continue;
        }
        const size_t along = acrossColumns ? piece.n : piece.m;
        const size_t other = acrossColumns ? piece.m : piece.n;
        size_t &total = acrossColumns ? out.n : out.m;
        size_t &kept = acrossColumns ? out.m : out.n;
        if (any && other != kept) {
            throw LiteralError("Dimensions of arrays being concatenated are not consistent.");
        }
        kept = other;
        any = true;
        if (along > static_cast<size_t>(std::numeric_limits<std::ptrdiff_t>::max()) - total) {
            throw LiteralError("a bracket of more elements than this host can address");
        }
        total += along;
    }
    if (!pieces.empty()) {
        out.classid = pieces[0].classid;
    }
    checkAddressable(out.m, out.n, mxhostElementSize(out.classid), classNameOf(out.classid));
    out.zeroed = true;
    for (const Value &piece : pieces) {
        out.zeroed = out.zeroed && (piece.zeroed || piece.m * piece.n == 0);
    }
    if (out.zeroed) {
        return out;
    }
    if (out.m * out.n > maxListed) {
        throw LiteralError(shapeText(out.m, out.n, "bracketed") +
                           " is more than mexrun lists element by element");
    }
    for (Value &piece : pieces) {
        piece.complex = out.complex;
        listElements(piece);
        if (piece.imag.size() < piece.real.size()) {
            piece.imag.assign(piece.real.size(), exactNumber(false, 0));
        }
    }
    // Column-major: side by side the pieces follow each other; one above
    // the other they interleave column by column.
    for (size_t j = 0; j < (acrossColumns ? 1 : out.n); ++j) {
        for (const Value &piece : pieces) {
            if (piece.m == 0 && piece.n == 0) {
                continue;
            }
            const size_t count = acrossColumns ? piece.real.size() : piece.m;
            const size_t first = acrossColumns ? 0 : j * piece.m;
            out.real.insert(out.real.end(), piece.real.begin() + static_cast<std::ptrdiff_t>(first),
                            piece.real.begin() + static_cast<std::ptrdiff_t>(first + count));
            if (out.complex) {
                out.imag.insert(out.imag.end(),
                                piece.imag.begin() + static_cast<std::ptrdiff_t>(first),
                                piece.imag.begin() + static_cast<std::ptrdiff_t>(first + count));
            }
        }
    }
    return out;
}

// Values joined along one dimension, as MATLAB joins them: their class by
// the rule table, taken left to right, 0x0 ones included; each converted to
// it; then laid out.
Value joinedByClass(std::vector<Value> pieces, bool acrossColumns) {
    mxClassID classid = pieces[0].classid;
    for (const Value &v : pieces) {
        classid = combinedClass(classid, v.classid);
    }
    for (Value &v : pieces) {
        convertValue(v, classid);
    }
    Value out = joined(std::move(pieces), acrossColumns);
    out.classid = classid;
    return out;
}

// A bracket, as MATLAB builds [a b; c d]: every element is evaluated, the
// doubles among them as plain doubles (a whole number written out is exact
// only as a bare argument of a conversion); each row is joined side by side
// and takes its class, then the rows are joined one above the other. A row
// with no elements (;; or a blank line) adds nothing.
Value concatenate(const Node &node) {
    std::vector<Value> elements;
    elements.reserve(node.args.size());
    for (const Node &arg : node.args) {
        elements.push_back(valueOf(arg, "[]"));
        Value &v = elements.back();
        if (v.classid == mxDOUBLE_CLASS) {
            for (std::vector<Number> *part : {&v.real, &v.imag}) {
                for (Number &n : *part) {
                    n = floating(n.value);
                }
            }
        }
    }
    std::vector<Value> rows;
    size_t next = 0;
    for (const size_t count : node.rows) {
        if (count == 0) {
            continue;
        }
        std::vector<Value> row(
            std::make_move_iterator(elements.begin() + static_cast<std::ptrdiff_t>(next)),
            std::make_move_iterator(elements.begin() + static_cast<std::ptrdiff_t>(next + count)));
        next += count;
        rows.push_back(joinedByClass(std::move(row), true));
    }
    if (rows.empty()) {
        Value empty;
        empty.m = 0;
        empty.n = 0;
        return empty;
    }
    // "The leftmost integer class" is MATLAB's rule side by side; for rows of
    // two integer classes one above the other it is not plainly documented,
    // so they are refused rather than given a guessed class.
    const Value *firstInteger = nullptr;
    for (const Value &row : rows) {
        if (familyOf(row.classid) != Family::integer) {
            continue;
        }
        if (firstInteger == nullptr) {
            firstInteger = &row;
        } else if (row.classid != firstInteger->classid) {
            throw LiteralError("rows of " + classNameOf(firstInteger->classid) + " and " +
                               classNameOf(row.classid) + " one above the other" + at(node) +
                               ": mexrun does not guess MATLAB's class for them");
        }
    }
    return joinedByClass(std::move(rows), false);
}

// The functions, each with its handler; conversions are the one handler for
// every class name a literal can use.
struct Function {
    const char *name;
    int fewest;
    int most;
    Evaluated (*handler)(const Node &call, mxClassID named);
};

Evaluated callConversion(const Node &call, mxClassID named) {
    Evaluated e;
    e.value = valueOf(call.args[0], call.name);
    convertValue(e.value, named);
    return e;
}

// The class two parts share: the same class, or the other one's where one
// is double, as when MATLAB combines a double with another class.
Evaluated callComplex(const Node &call, mxClassID) {
    Evaluated e;
    Value re = valueOf(call.args[0], call.name);
    Value im = valueOf(call.args[1], call.name);
    if (re.complex || im.complex || im.m != re.m || im.n != re.n) {
        throw LiteralError("complex() takes two real values of one size");
    }
    if (re.classid != im.classid) {
        if (re.classid == mxDOUBLE_CLASS) {
            convertValue(re, im.classid);
        } else if (im.classid == mxDOUBLE_CLASS) {
            convertValue(im, re.classid);
        } else {
            throw LiteralError("complex() takes two values of one class, or one of them double, "
                               "not " +
                               classNameOf(re.classid) + " and " + classNameOf(im.classid));
        }
    }
    if (re.zeroed != im.zeroed) {
        listElements(re);
        listElements(im);
    }
    re.complex = true;
    re.imag = std::move(im.real);
    e.value = std::move(re);
    return e;
}

Evaluated callSparse(const Node &call, mxClassID) {
    Evaluated e;
    e.made = makeSparse(valueOf(call.args[0], call.name));
    return e;
}

Evaluated callZeros(const Node &call, mxClassID) {
    Evaluated e;
    e.value.m = countOf(call.args[0]);
    e.value.n = countOf(call.args[1]);
    if (call.args.size() > 2) {
        const Node &cls = call.args[2];
        if (cls.kind != Node::Kind::text) {
            throw LiteralError("expected a class name" + at(cls));
        }
        if (!valueClassByName(cls.text, e.value.classid)) {
            throw LiteralError("unknown class '" + cls.text + "'");
        }
    }
    checkAddressable(e.value.m, e.value.n, mxhostElementSize(e.value.classid),
                     classNameOf(e.value.classid));
    e.value.zeroed = true;
    return e;
}

Evaluated made(mxClassID classid, size_t m, size_t n) {
    Evaluated e;
    e.made = createOrFail(classid, m, n, mxREAL, classNameOf(classid));
    return e;
}

Evaluated callCell(const Node &call, mxClassID) {
    return made(mxCELL_CLASS, countOf(call.args[0]), countOf(call.args[1]));
}

Evaluated callStruct(const Node &, mxClassID) { return made(mxSTRUCT_CLASS, 1, 1); }

Evaluated callMxarray(const Node &call, mxClassID) {
    const mxClassID classid = classNumberOf(call.args[0]);
    return made(classid, countOf(call.args[1]), countOf(call.args[2]));
}

const Function functions[] = {
    {"complex", 2, 2, callComplex}, {"sparse", 1, 1, callSparse}, {"zeros", 2, 3, callZeros},
    {"cell", 2, 2, callCell},       {"struct", 0, 0, callStruct}, {"mxarray", 3, 3, callMxarray},
};
const Function conversion = {"", 1, 1, callConversion};

const Function *findFunction(const std::string &name, mxClassID &named) {
    for (const Function &f : functions) {
        if (name == f.name) {
            return &f;
        }
    }
    return valueClassByName(name, named) ? &conversion : nullptr;
}

Evaluated evaluate(const Node &node) {
    Evaluated e;
    switch (node.kind) {
    case Node::Kind::call: {
        mxClassID named = mxUNKNOWN_CLASS;
        return findFunction(node.name, named)->handler(node, named);
    }
    case Node::Kind::integer:
        e.value = integerLiteral(node);
        return e;
    case Node::Kind::matrix:
        e.value = concatenate(node);
        return e;
    case Node::Kind::sign:
        e.value = valueOf(node.args[0], node.name);
        applySigns(e.value, node.name);
        return e;
    case Node::Kind::text:
        // '' is 0x0, as in MATLAB.
        e.value.classid = mxCHAR_CLASS;
        e.value.m = node.elements.empty() ? 0 : 1;
        e.value.n = node.elements.size();
        e.value.real = node.elements;
        return e;
    case Node::Kind::truth:
        e.value.classid = mxLOGICAL_CLASS;
        break;
    case Node::Kind::number:
        e.value.complex = node.complex;
        if (node.complex) {
            e.value.imag.push_back(node.elements[1]);
        }
        break;
    }
    e.value.real.push_back(node.elements[0]);
    return e;
}

} // namespace

bool functionArity(const std::string &name, int &fewest, int &most) {
    mxClassID named = mxUNKNOWN_CLASS;
    const Function *f = findFunction(name, named);
    if (f == nullptr) {
        return false;
    }
    fewest = f->fewest;
    most = f->most;
    return true;
}

mxArray *createFromLiteral(const std::string &text, std::string &error) {
    try {
        Evaluated e = evaluate(parseLiteral(text));
        return e.made ? e.made.release() : makeFull(e.value).release();
    } catch (const LiteralError &e) {
        error = e.what();
    } catch (const OutOfMemory &e) {
        error = e.what();
    } catch (const std::bad_alloc &) {
        error = "out of memory";
    } catch (const std::length_error &) {
        error = "out of memory";
    }
    return nullptr;
}

} // namespace host
