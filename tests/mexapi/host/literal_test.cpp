// The argument literals of mexrun and the end-to-end tests: each syntax as
// the array it makes (class, shape, elements and bytes, as mexrun prints
// them), MATLAB's conversion rules, checked against a long double reference
// too, and every error, none of which may leave an array behind.
#include "host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Both pointers are borrowed. The tables use string literals, but a caller may also pass c_str()
// of a temporary, which lives until the end of the full expression, so a Made built that way must
// be used within the same call and not stored.
struct Made {
    const char *literal;
    // Compared character for character with what host::render returns, final newline included.
    // Elements are listed down the columns. For a complex array the bytes line covers the real
    // part only, as in "uint8 1x2 complex" with imag 3 4 and bytes 01 02, so the imaginary part is
    // pinned by its printed values alone.
    const char *rendered;
};

// Turns a literal into its rendered text and keeps no array, so callers can compare two literals
// as strings and count live arrays straight afterwards. The reason for a refusal is left in error,
// which callers stream into their failure messages.
std::string parse(const std::string &literal, std::string &error) {
    mxArray *array = host::createFromLiteral(literal, error);
    if (array == nullptr) {
        // An empty string stands for a refusal. That works because the text of a made array starts
        // with its class and shape, even for an empty array such as "uint8 0x0".
        return "";
    }
    // The text is a string of its own, so it has to be taken before the array is destroyed and
    // stays valid after.
    std::string text = host::render(array);
    mxDestroyArray(array);
    return text;
}

// Checks the text and the clean-up together. These are EXPECT checks, so one bad table entry is
// reported and the entries after it still run.
void expectMade(const Made &c) {
    // Has to be taken before the literal is parsed: the count below covers arrays created from
    // this point on, so the check does not depend on what earlier tests did.
    const unsigned long long serial = mxhostSerial();
    std::string error;
    EXPECT_EQ(parse(c.literal, error), c.rendered) << c.literal << ": " << error;
    EXPECT_EQ(mxhostCountSince(serial), 0U) << c.literal;
}

// The whole message is compared, position included, so rewording an error in the parser means
// changing the tables too. Positions count from 1: in "uint8(1) x" the call takes 1 to 8, the
// space is 9 and the x is reported at 10.
void expectError(const std::string &literal, const std::string &message) {
    const unsigned long long serial = mxhostSerial();
    std::string error;
    mxArray *array = host::createFromLiteral(literal, error);
    EXPECT_EQ(array, nullptr) << literal;
    EXPECT_EQ(error, message) << literal;
    EXPECT_EQ(mxhostCountSince(serial), 0U) << literal << ": an array outlived the error";
    // Reached with null when the literal was refused as expected. If an array was made after all,
    // it is released here, after the count above has reported it, so it does not stay alive into
    // the next case.
    mxDestroyArray(array);
}

} // namespace

// Covers the syntaxes one at a time, mostly with values that need no rounding, so a failure here
// points at parsing or layout. Byte order shows in uint32(0x61626364), whose bytes are 64 63 62
// 61, and column order in int8([1, 2; 3, 4]), which is stored as 1 3 2 4.
TEST(Literal, EachSyntax) {
    // In the sparse entries jc has one more number than there are columns. For sparse([0 -1; 7
    // NaN]) it is 0 1 3: one stored element in the first column (the 7, in row 1) and two in the
    // second (-1 in row 0, NaN in row 1). With no nonzeros, as in sparse(zeros(2, 3)), jc is all
    // zeros and the printed value 0 is just the one reserved slot.
    const Made cases[] = {
        {"uint8([97 98 99 100])", "uint8 1x4\n  value: 97 98 99 100\n  bytes: 61 62 63 64\n"},
        {"uint32(0x61626364)", "uint32 1x1\n  value: 1633837924\n  bytes: 64 63 62 61\n"},
        {"uint32(0Xff)", "uint32 1x1\n  value: 255\n  bytes: ff 00 00 00\n"},
        {"int16(-5)", "int16 1x1\n  value: -5\n  bytes: fb ff\n"},
        {"single(1.5)", "single 1x1\n  value: 1.5\n  bytes: 00 00 c0 3f\n"},
        {"[1 2 3]", "double 1x3\n  value: 1 2 3\n  bytes: 00 00 00 00 00 00 f0 3f 00 00 00 00 00 "
                    "00 00 40 00 00 00 00 00 00 08 40\n"},
        // Rows separated by ';', stored down the columns; commas separate too.
        {"int8([1, 2; 3, 4])", "int8 2x2\n  value: 1 3 2 4\n  bytes: 01 03 02 04\n"},
        {"uint8([1; 2; 3;])", "uint8 3x1\n  value: 1 2 3\n  bytes: 01 02 03\n"},
        {"  uint8( [ 7 ] )  ", "uint8 1x1\n  value: 7\n  bytes: 07\n"},
        {"7", "double 1x1\n  value: 7\n  bytes: 00 00 00 00 00 00 1c 40\n"},
        {"-0", "double 1x1\n  value: -0\n  bytes: 00 00 00 00 00 00 00 80\n"},
        {".5", "double 1x1\n  value: 0.5\n  bytes: 00 00 00 00 00 00 e0 3f\n"},
        {"1e3", "double 1x1\n  value: 1000\n  bytes: 00 00 00 00 00 40 8f 40\n"},
        {"Inf", "double 1x1\n  value: Inf\n  bytes: 00 00 00 00 00 00 f0 7f\n"},
        {"-Inf", "double 1x1\n  value: -Inf\n  bytes: 00 00 00 00 00 00 f0 ff\n"},
        {"NaN", "double 1x1\n  value: NaN\n  bytes: 00 00 00 00 00 00 f8 7f\n"},
        {"logical([1 0 -2])", "logical 1x3\n  value: 1 0 1\n  bytes: 01 00 01\n"},
        {"true", "logical 1x1\n  value: 1\n  bytes: 01\n"},
        {"false", "logical 1x1\n  value: 0\n  bytes: 00\n"},
        // Two bytes per char, as in MATLAB; '' is a quote inside a string.
        {"'ab'", "char 1x2\n  value: 97 98\n  bytes: 61 00 62 00\n"},
        {"'it''s'", "char 1x4\n  value: 105 116 39 115\n  bytes: 69 00 74 00 27 00 73 00\n"},
        {"char([65 66])", "char 1x2\n  value: 65 66\n  bytes: 41 00 42 00\n"},
        {"uint8('abcd')", "uint8 1x4\n  value: 97 98 99 100\n  bytes: 61 62 63 64\n"},
        {"uint8([])", "uint8 0x0\n  value:\n  bytes:\n"},
        {"''", "char 0x0\n  value:\n  bytes:\n"},
        {"zeros(1, 0, 'uint8')", "uint8 1x0\n  value:\n  bytes:\n"},
        {"zeros(2, 1, 'int16')", "int16 2x1\n  value: 0 0\n  bytes: 00 00 00 00\n"},
        {"zeros(1e0, 2)", "double 1x2\n  value: 0 0\n  bytes: 00 00 00 00 00 00 00 00 00 00 00 00 "
                          "00 00 00 00\n"},
        {"uint8(zeros(1, 2))", "uint8 1x2\n  value: 0 0\n  bytes: 00 00\n"},
        {"complex(uint8([1 2]), uint8([3 4]))",
         "uint8 1x2 complex\n  value: 1 2\n  imag: 3 4\n  bytes: 01 02\n"},
        {"complex(zeros(1, 2, 'uint8'), uint8([3 4]))",
         "uint8 1x2 complex\n  value: 0 0\n  imag: 3 4\n  bytes: 00 00\n"},
        {"int8(complex([1 2], [-3 4]))",
         "int8 1x2 complex\n  value: 1 2\n  imag: -3 4\n  bytes: 01 02\n"},
        {"cell(1, 2)", "cell 1x2\n  bytes:\n"},
        {"struct()", "struct 1x1\n  bytes:\n"},
        {"mxarray(16, 1, 1)", "function_handle 1x1\n  bytes:\n"},
        {"mxarray(200, 2, 3)", "class 200 2x3\n  bytes:\n"},
        // Sparse arrays store their nonzeros down the columns, and room for
        // one element at least.
        {"sparse(logical([1 0; 0 1]))",
         "logical 2x2 sparse\n  value: 1 1\n  bytes: 01 01\n  ir: 0 1\n  jc: 0 1 2\n"},
        {"sparse(true)", "logical 1x1 sparse\n  value: 1\n  bytes: 01\n  ir: 0\n  jc: 0 1\n"},
        {"sparse(logical([0 0 5]))",
         "logical 1x3 sparse\n  value: 1\n  bytes: 01\n  ir: 0\n  jc: 0 0 0 1\n"},
        {"sparse([0 2.5; 0 0])", "double 2x2 sparse\n  value: 2.5\n  bytes: 00 00 00 00 00 00 04 "
                                 "40\n  ir: 0\n  jc: 0 0 1\n"},
        {"sparse([0 -1; 7 NaN])",
         "double 2x2 sparse\n  value: 7 -1 NaN\n  bytes: 00 00 00 00 00 00 "
         "1c 40 00 00 00 00 00 00 f0 bf 00 00 00 00 00 00 f8 7f\n  ir: 1 0 "
         "1\n  jc: 0 1 3\n"},
        {"sparse(zeros(2, 3))", "double 2x3 sparse\n  value: 0\n  bytes: 00 00 00 00 00 00 00 "
                                "00\n  ir: 0\n  jc: 0 0 0 0\n"},
        {"sparse(logical([]))", "logical 0x0 sparse\n  value: 0\n  bytes: 00\n  ir: 0\n  jc: 0\n"},
        {"sparse(complex([0 1], [2 0]))",
         "double 1x2 sparse complex\n  value: 0 1\n  imag: 2 0\n  bytes: 00 00 00 00 00 00 00 00 "
         "00 00 00 00 00 00 f0 3f\n  ir: 0 0\n  jc: 0 1 2\n"},
    };
    // Each entry takes its own starting serial inside expectMade, so an array left behind is
    // blamed on the literal that made it.
    for (const Made &c : cases) {
        expectMade(c);
    }
}

// The values sit on the edges where shortcuts go wrong. 0.49999999999999994 must give 0, yet
// adding 0.5 to it in double arithmetic already yields 1. 9007199254740993 is 2^53 + 1, which no
// double holds, so uint64 must keep the final 3 while double gives ...992. 16777217 is 2^24 + 1,
// which single rounds to 16777216.
TEST(Literal, MatlabConversionRules) {
    // Round half away from zero, saturate at the class's limits, NaN to 0;
    // integers written out are taken exactly, not through a double.
    const Made cases[] = {
        {"int8(-129)", "int8 1x1\n  value: -128\n  bytes: 80\n"},
        {"int8(-128)", "int8 1x1\n  value: -128\n  bytes: 80\n"},
        {"int8(128)", "int8 1x1\n  value: 127\n  bytes: 7f\n"},
        {"int8([2.5 -2.5 -0.5 0.49999999999999994])",
         "int8 1x4\n  value: 3 -3 -1 0\n  bytes: 03 fd ff 00\n"},
        {"uint8([2.5 -1 255.5 256 NaN Inf -Inf])",
         "uint8 1x7\n  value: 3 0 255 255 0 255 0\n  bytes: 03 00 ff ff 00 ff 00\n"},
        {"uint16(-0)", "uint16 1x1\n  value: 0\n  bytes: 00 00\n"},
        {"int32(-Inf)", "int32 1x1\n  value: -2147483648\n  bytes: 00 00 00 80\n"},
        {"uint32([4294967295 4294967296])",
         "uint32 1x2\n  value: 4294967295 4294967295\n  bytes: ff ff ff ff ff ff ff ff\n"},
        {"uint64(18446744073709551615)",
         "uint64 1x1\n  value: 18446744073709551615\n  bytes: ff ff ff ff ff ff ff ff\n"},
        {"uint64(18446744073709551616)",
         "uint64 1x1\n  value: 18446744073709551615\n  bytes: ff ff ff ff ff ff ff ff\n"},
        {"uint64(9007199254740993)",
         "uint64 1x1\n  value: 9007199254740993\n  bytes: 01 00 00 00 00 00 20 00\n"},
        {"uint64(0xFFFFFFFFFFFFFFFF)",
         "uint64 1x1\n  value: 18446744073709551615\n  bytes: ff ff ff ff ff ff ff ff\n"},
        {"uint64(1e30)", "uint64 1x1\n  value: 18446744073709551615\n  bytes: ff ff ff ff ff ff ff "
                         "ff\n"},
        {"int64(-9223372036854775808)",
         "int64 1x1\n  value: -9223372036854775808\n  bytes: 00 00 00 00 00 00 00 80\n"},
        {"int64(-9223372036854775809)",
         "int64 1x1\n  value: -9223372036854775808\n  bytes: 00 00 00 00 00 00 00 80\n"},
        {"int64(9223372036854775807)",
         "int64 1x1\n  value: 9223372036854775807\n  bytes: ff ff ff ff ff ff ff 7f\n"},
        {"int64(-0x10s64)", "int64 1x1\n  value: -16\n  bytes: f0 ff ff ff ff ff ff ff\n"},
        {"double(99999999999999999999)",
         "double 1x1\n  value: 1e+20\n  bytes: 40 8c b5 78 1d af 15 44\n"},
        {"double(9007199254740993)",
         "double 1x1\n  value: 9007199254740992\n  bytes: 00 00 00 00 00 00 40 43\n"},
        {"single([1e40 16777217])", "single 1x2\n  value: Inf 16777216\n  bytes: 00 00 80 7f 00 00 "
                                    "80 4b\n"},
        {"char([65.4 -1 70000])", "char 1x3\n  value: 65 0 65535\n  bytes: 41 00 00 00 ff ff\n"},
        {"logical([-0.5 0 Inf])", "logical 1x3\n  value: 1 0 1\n  bytes: 01 00 01\n"},
    };
    for (const Made &c : cases) {
        expectMade(c);
    }
}

// A position names the place where reading could not go on, which may be one past the end: "- -"
// has three characters and fails at 4. Errors about values, such as mismatched dimensions or NaN
// to logical, carry no position. In uint8(1e999999)x the complaint is about the x at 16, so the
// overflowing number itself must be accepted.
TEST(Literal, EachErrorAndNoArrayLeftBehind) {
    // Several entries fail only after a value has been completed, such as "mxarray(6, 1, 1) 1" or
    // "complex(uint8(1), struct())". They are there for the array count in expectError as much as
    // for the message.
    const struct {
        const char *literal;
        const char *message;
    } cases[] = {
        {"", "expected a number at position 1"},
        {"[1 2 x]", "unknown function 'x'"},
        {"- -", "expected a number at position 4"},
        {"uint8(inf)", "unknown function 'inf'"},
        {"[inf]", "unknown function 'inf'"},
        {"uint8([1 2", "unterminated '['"},
        {"[1 2; 3]", "Dimensions of arrays being concatenated are not consistent."},
        {"'abc", "unterminated string"},
        {"0x", "bad hexadecimal number at position 1"},
        {"uint32(0x -1)", "bad hexadecimal number at position 8"},
        {"uint64(0x10000000000000000)", "hexadecimal number too large at position 8"},
        {"uint8(1) x", "unexpected text at position 10"},
        {"uint8(1))", "unexpected text at position 9"},
        {"uint8 1", "expected '(' at position 7"},
        {"foo(1)", "unknown function 'foo'"},
        {"true(1)", "unknown function 'true'"},
        {"zeros(1.5, 1)", "a size must be a nonnegative whole number at position 7"},
        {"zeros(-1, 1)", "a size must be a nonnegative whole number at position 7"},
        {"zeros(1, NaN)", "a size must be a nonnegative whole number at position 10"},
        {"zeros(1, 2, 'quad')", "unknown class 'quad'"},
        {"zeros(1, 2, 'cell')", "unknown class 'cell'"},
        {"zeros(1 2)", "expected ',' at position 9"},
        {"zeros(1, 18446744073709551616, 'uint8')",
         "size 18446744073709551616 at position 10 is more than this host can address"},
        {"cell(1e30, 1)", "size 1e30 at position 6 is more than this host can address"},
        {"cell(1e30 + 1, 1)", "size 1e30 + 1 at position 6 is more than this host can address"},
        {"mxarray(2147483648, 1, 1)", "class number 2147483648 at position 9 is too large"},
        {"mxarray(-1, 1, 1)", "a class number must be a nonnegative whole number at position 9"},
        {"logical(NaN)", "NaN cannot be converted to logical"},
        {"logical(complex(1, NaN))", "Complex values cannot be converted to logicals."},
        {"sparse(logical([1 NaN]))", "NaN cannot be converted to logical"},
        {"sparse(uint8(1))", "sparse() takes a real logical or a double value, not uint8"},
        {"sparse('a')", "sparse() takes a real logical or a double value, not char"},
        {"sparse(logical(complex(1, 1)))", "Complex values cannot be converted to logicals."},
        {"uint8(1e999999)x", "unexpected text at position 16"},
        // Each of these once left an array alive.
        {"uint8(cell(1, 1))", "uint8() takes a full numeric value, not cell 1x1"},
        {"complex(cell(1, 1), uint8(1))", "complex() takes a full numeric value, not cell 1x1"},
        {"complex(uint8(1), struct())", "complex() takes a full numeric value, not struct 1x1"},
        {"cell(1, 1", "expected ')' at position 10"},
        {"mxarray(6, 1, 1) 1", "unexpected text at position 18"},
        {"uint8(sparse(1))", "uint8() takes a full numeric value, not double 1x1 sparse"},
        {"sparse(sparse(1))", "sparse() takes a full numeric value, not double 1x1 sparse"},
        {"sparse(true", "expected ')' at position 12"},
        {"complex(uint8([1 2]), uint8(1))", "complex() takes two real values of one size"},
        {"complex(complex(1, 2), 3)", "complex() takes two real values of one size"},
    };
    // The element type has no name, hence auto.
    for (const auto &c : cases) {
        expectError(c.literal, c.message);
    }
}

// The bound is checked on both sides: at the limit with a well-formed literal, and far past it
// with one that is never closed.
TEST(Literal, NestingIsBounded) {
    std::string deep;
    // Each "uint8(" is 6 characters, so 64 of them end at position 384 and the innermost 1 stands
    // at 385. That is the reported position, which means the innermost value counts as a level
    // too: 64 calls around a number are already one too many.
    for (int i = 0; i < 64; ++i) {
        deep += "uint8(";
    }
    expectError(deep + "1" + std::string(64, ')'),
                "more than 64 levels of nesting at position 385");
    expectMade({"uint8(uint8(uint8(7)))", "uint8 1x1\n  value: 7\n  bytes: 07\n"});
    // Far deeper than the stack would take, and still just an error.
    std::string hostile;
    // Here "complex(" is 8 characters, so the 65th call starts at 64 * 8 + 1 = 513. The error must
    // be the one about depth at that place, not one about the missing parentheses at the end of
    // the 1.6 million characters.
    for (int i = 0; i < 200000; ++i) {
        hostile += "complex(";
    }
    const unsigned long long serial = mxhostSerial();
    std::string error;
    // Done by hand because expectError would stream the whole literal into its output if a check
    // failed.
    EXPECT_EQ(host::createFromLiteral(hostile, error), nullptr);
    EXPECT_EQ(error, "more than 64 levels of nesting at position 513");
    EXPECT_EQ(mxhostCountSince(serial), 0U);
}

// The limits depend on the width of size_t, so each branch has its own numbers. Two kinds of
// refusal are told apart: sizes that cannot be addressed at all, and sizes that can be but that
// the system has no memory for.
TEST(Literal, SizesAreCheckedAgainstTheHost) {
#if SIZE_MAX > 0xFFFFFFFFU
    // Each size is 2^32 and fits by itself, but their product is 2^64, which wraps to 0 in 64
    // bits. The refusal must therefore come from checking the product before it is used, and it
    // names the shape, not a position.
    expectError("zeros(4294967296, 4294967296, 'uint8')",
                "a 4294967296x4294967296 uint8 array is more than this host can address");
    // 2^60 elements of 8 bytes are 2^63 bytes, one more than a signed 64-bit count holds. The
    // element count alone would pass, so this pins the check on bytes.
    expectError("zeros(1, 1152921504606846976, 'double')",
                "a 1x1152921504606846976 double array is more than this host can address");
    // Here the single size is already 2^63, so it is refused as it is read, with its position and
    // before the class matters. One less, in the next case, gets through the size checks and fails
    // only for lack of memory.
    expectError("zeros(1, 9223372036854775808, 'uint8')",
                "size 9223372036854775808 at position 10 is more than this host can address");
    // Within the address space, but no system has the memory.
    expectError("zeros(1, 9223372036854775807, 'uint8')",
                "not enough memory for a 1x9223372036854775807 uint8 array");
    // 2^60 - 1 doubles are 2^63 - 8 bytes, just within the limit, so this gets as far as asking
    // for memory. Class number 6 comes back as double in the message.
    expectError("mxarray(6, 1, 1152921504606846975)",
                "not enough memory for a 1x1152921504606846975 double array");
    // The same column count as above, but a sparse array has one more column start than columns:
    // 2^60 of them at 8 bytes reach 2^63. Since the message is about the sparse array, the zeros
    // inside must not have been allocated first, which would have failed with "not enough memory".
    expectError("sparse(zeros(1, 1152921504606846975))",
                "a 1x1152921504606846975 sparse double array is more than this host can address");
#else
    // Once these silently became a 1x0 array, or aborted.
    expectError("zeros(1, 4294967296, 'uint8')",
                "size 4294967296 at position 10 is more than this host can address");
    // Each size fits in 32 bits, but 10^5 * 10^5 = 10^10 elements do not.
    expectError("zeros(100000, 100000, 'uint8')",
                "a 100000x100000 uint8 array is more than this host can address");
    // 2^28 doubles are 2^31 bytes, one more than a signed 32-bit count holds, although the element
    // count is well within range.
    expectError("zeros(1, 268435456, 'double')",
                "a 1x268435456 double array is more than this host can address");
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and would pass for an empty cell array if
    // only the product were looked at.
    expectError("cell(65536, 65536)",
                "a 65536x65536 cell array is more than this host can address");
    // Its 536870912 column starts alone would fill the address space.
    expectError("sparse(zeros(1, 536870911, 'logical'))",
                "a 1x536870911 sparse logical array is more than this host can address");
#endif
}

// The order shows wherever the inner class is narrower: uint32(uint8(300)) is 255, not 300, and
// uint16(complex(uint8(1), 300)) has the imaginary part 255, because 300 is saturated to uint8
// before uint16 sees it. In logical(uint8([NaN 1 1 1])) the NaN is already 0 when logical gets it,
// so nothing is refused.
TEST(Literal, CallsConvertInnermostFirst) {
    // Each call converts what its argument evaluated to, by MATLAB's rule for
    // that pair of classes.
    const Made cases[] = {
        {"uint32(uint8(300))", "uint32 1x1\n  value: 255\n  bytes: ff 00 00 00\n"},
        {"uint32(uint8(4294967295))", "uint32 1x1\n  value: 255\n  bytes: ff 00 00 00\n"},
        {"uint8(int8(200))", "uint8 1x1\n  value: 127\n  bytes: 7f\n"},
        {"int8(uint8(-5))", "int8 1x1\n  value: 0\n  bytes: 00\n"},
        {"int16(int8([-200 200]))", "int16 1x2\n  value: -128 127\n  bytes: 80 ff 7f 00\n"},
        {"double(single(0.1))",
         "double 1x1\n  value: 0.10000000149011612\n  bytes: 00 00 00 a0 99 99 b9 3f\n"},
        {"single(double(single(0.1)))",
         "single 1x1\n  value: 0.10000000149011612\n  bytes: cd cc cc 3d\n"},
        {"uint8(single(2.5))", "uint8 1x1\n  value: 3\n  bytes: 03\n"},
        {"int8(single(-2.5))", "int8 1x1\n  value: -3\n  bytes: fd\n"},
        {"int32(single(16777217))", "int32 1x1\n  value: 16777216\n  bytes: 00 00 00 01\n"},
        // A double written as an integer is exact only straight into an
        // integer class; double() makes it an ordinary double.
        {"uint64(double(9007199254740993))",
         "uint64 1x1\n  value: 9007199254740992\n  bytes: 00 00 00 00 00 00 20 00\n"},
        {"double(int64(9007199254740993))",
         "double 1x1\n  value: 9007199254740992\n  bytes: 00 00 00 00 00 00 40 43\n"},
        // 2^54 + 2^30 + 1: straight to single it rounds up; through a double
        // (the literal) it is first 2^54 + 2^30, a tie that rounds to even.
        {"single(int64(18014399583223809))",
         "single 1x1\n  value: 18014400656965632\n  bytes: 01 00 80 5a\n"},
        {"single(18014399583223809)",
         "single 1x1\n  value: 18014398509481984\n  bytes: 00 00 80 5a\n"},
        {"single(uint64(18446744073709551615))",
         "single 1x1\n  value: 1.8446744073709552e+19\n  bytes: 00 00 80 5f\n"},
        {"logical(uint8([NaN 1 1 1]))", "logical 1x4\n  value: 0 1 1 1\n  bytes: 00 01 01 01\n"},
        {"int8(logical(5))", "int8 1x1\n  value: 1\n  bytes: 01\n"},
        {"char(uint8(300))", "char 1x1\n  value: 255\n  bytes: ff 00\n"},
        {"uint8(char(300))", "uint8 1x1\n  value: 255\n  bytes: ff\n"},
        {"double(uint8('ab'))", "double 1x2\n  value: 97 98\n  bytes: 00 00 00 00 00 40 58 40 00 "
                                "00 00 00 00 80 58 40\n"},
        // complex() takes one class, a double part converted to the other's.
        {"complex(uint8([1 2]), [3.5 300])",
         "uint8 1x2 complex\n  value: 1 2\n  imag: 4 255\n  bytes: 01 02\n"},
        {"complex(2, single(0.1))",
         "single 1x1 complex\n  value: 2\n  imag: 0.10000000149011612\n  bytes: 00 00 00 40\n"},
        {"uint16(complex(uint8(1), 300))",
         "uint16 1x1 complex\n  value: 1\n  imag: 255\n  bytes: 01 00\n"},
    };
    for (const Made &c : cases) {
        expectMade(c);
    }
    // Unlike an integer class, single and double keep a NaN, so it reaches logical and is refused,
    // also after two conversions.
    expectError("logical(single(NaN))", "NaN cannot be converted to logical");
    expectError("logical(double(single(NaN)))", "NaN cannot be converted to logical");
    // With neither part a double there is no rule for which one gives way, so both classes are
    // named and nothing is converted.
    expectError("complex(uint8(1), int8(1))",
                "complex() takes two values of one class, or one of them double, not uint8 and "
                "int8");
}

// The spacing alone decides the shape. In [1 -2 - 3] the first sign starts an element and the
// second is binary, giving 1 and -5. In [1 --2] the first sign starts an element and the second is
// applied to the 2, giving 1 and 2. Sums are worked out before the conversion around them:
// uint8([1 - 2 3 4 5]) begins with -1 saturated to 0.
TEST(Literal, BracketsTakeBinaryPlusAndMinus) {
    // As in MATLAB, a sign with white space before it and none after it
    // starts an element; every other sign is binary.
    const Made cases[] = {
        {"int8([1 - 2 3 4 5])", "int8 1x4\n  value: -1 3 4 5\n  bytes: ff 03 04 05\n"},
        {"uint8([1 - 2 3 4 5])", "uint8 1x4\n  value: 0 3 4 5\n  bytes: 00 03 04 05\n"},
        {"int8([1 -2])", "int8 1x2\n  value: 1 -2\n  bytes: 01 fe\n"},
        {"int8([1-2])", "int8 1x1\n  value: -1\n  bytes: ff\n"},
        {"int8([1- 2])", "int8 1x1\n  value: -1\n  bytes: ff\n"},
        {"int8([1 +2])", "int8 1x2\n  value: 1 2\n  bytes: 01 02\n"},
        {"int8([1 + 2])", "int8 1x1\n  value: 3\n  bytes: 03\n"},
        {"int8([- 1 2])", "int8 1x2\n  value: -1 2\n  bytes: ff 02\n"},
        {"int8([1 - -2])", "int8 1x1\n  value: 3\n  bytes: 03\n"},
        {"int8([1 --2])", "int8 1x2\n  value: 1 2\n  bytes: 01 02\n"},
        {"int8([1 -2 - 3])", "int8 1x2\n  value: 1 -5\n  bytes: 01 fb\n"},
        {"int8([1, -2; 3 -4])", "int8 2x2\n  value: 1 3 -2 -4\n  bytes: 01 03 fe fc\n"},
        {"int8([1e1 -1e-1])", "int8 1x2\n  value: 10 0\n  bytes: 0a 00\n"},
        {"[0.1 + 0.2]", "double 1x1\n  value: 0.30000000000000004\n  bytes: 34 33 33 33 33 33 "
                        "d3 3f\n"},
        // x86 makes its default NaN, whose sign bit is set.
        {"[Inf - Inf]", "double 1x1\n  value: NaN\n  bytes: 00 00 00 00 00 00 f8 ff\n"},
        // A sum is a double: the exact reading of a written integer is gone.
        {"uint64([9007199254740993 + 0])",
         "uint64 1x1\n  value: 9007199254740992\n  bytes: 00 00 00 00 00 00 20 00\n"},
    };
    for (const Made &c : cases) {
        expectMade(c);
    }
    // The closing bracket is at 5 here and at 6 in the next line, so white space is skipped before
    // the missing number is reported. In "[1 +" the text has ended, and the position is one past
    // its last character.
    expectError("[1 -]", "expected a number at position 5");
    expectError("[1 - ]", "expected a number at position 6");
    expectError("[1 +", "expected a number at position 5");
    // Outside brackets white space separates nothing.
    expectMade({"int8(1 -2)", "int8 1x1\n  value: -1\n  bytes: ff\n"});
    // Signs may be stacked with a space between them, each applied to what follows: the inner one
    // gives -1 and the outer one 1.
    expectMade({"- -1", "double 1x1\n  value: 1\n  bytes: 00 00 00 00 00 00 f0 3f\n"});
}

// One character of source text may take several bytes and give one or two elements, so the column
// count follows UTF-16 and not the length of the literal.
TEST(Literal, CharsAreUtf16CodeUnits) {
    // The pair for \xf0\x9f\x98\x80 works out as follows: the code point is 0x1F600, less 0x10000
    // is 0xF600; its upper bits 0x3D added to 0xD800 give 55357, and its lower ten bits 0x200
    // added to 0xDC00 give 56832. A conversion works on the units: 8364 to uint8 saturates at 255.
    const Made cases[] = {
        {"'\xc3\xa9'", "char 1x1\n  value: 233\n  bytes: e9 00\n"},
        {"'\xc3\xa9\xc3\xa9'", "char 1x2\n  value: 233 233\n  bytes: e9 00 e9 00\n"},
        {"'\xe2\x82\xac'", "char 1x1\n  value: 8364\n  bytes: ac 20\n"},
        {"'\xef\xbf\xbf'", "char 1x1\n  value: 65535\n  bytes: ff ff\n"},
        // Beyond U+FFFF: a surrogate pair.
        {"'\xf0\x9f\x98\x80'", "char 1x2\n  value: 55357 56832\n  bytes: 3d d8 00 de\n"},
        {"'\xf4\x8f\xbf\xbf'", "char 1x2\n  value: 56319 57343\n  bytes: ff db ff df\n"},
        {"'a''\xc3\xa9'", "char 1x3\n  value: 97 39 233\n  bytes: 61 00 27 00 e9 00\n"},
        {"uint8('\xc3\xa9')", "uint8 1x1\n  value: 233\n  bytes: e9\n"},
        {"uint8('\xe2\x82\xac')", "uint8 1x1\n  value: 255\n  bytes: ff\n"},
    };
    for (const Made &c : cases) {
        expectMade(c);
    }
    // Invalid UTF-8 is refused where its sequence starts, never passed on
    // as bytes.
    const struct {
        const char *literal;
        const char *message;
    } invalid[] = {
        {"'\x80'", "invalid UTF-8 in a string at position 2"},             // a lone continuation
        {"'\xc3'", "invalid UTF-8 in a string at position 2"},             // cut short by the quote
        {"'\xc3", "invalid UTF-8 in a string at position 2"},              // cut short by the end
        {"'\xc0\xaf'", "invalid UTF-8 in a string at position 2"},         // overlong
        {"'\xe0\x80\xaf'", "invalid UTF-8 in a string at position 2"},     // overlong
        {"'\xed\xa0\x80'", "invalid UTF-8 in a string at position 2"},     // a surrogate
        {"'\xf4\x90\x80\x80'", "invalid UTF-8 in a string at position 2"}, // past U+10FFFF
        {"'\xf5\x80\x80\x80'", "invalid UTF-8 in a string at position 2"},
        {"'ab\xff'", "invalid UTF-8 in a string at position 4"},
        {"zeros(1, 1, '\xc3\xa9')", "unknown class '\xc3\xa9'"},
    };
    // Position 2 is the byte right after the opening quote. The last entry is well-formed UTF-8,
    // so it gets past the decoding and fails only as a class name, which the message must repeat
    // byte for byte.
    for (const auto &c : invalid) {
        expectError(c.literal, c.message);
    }
}

namespace {

// A double from raw random bits: any sign, magnitudes from 2^-4 to 2^70,
// and every fourth one a whole number plus one half, where rounding ties.
double randomDouble(std::mt19937_64 &rng) {
    // One draw supplies everything. The upper 53 bits divided by 2^53 (9007199254740992) make a
    // fraction in [0, 1) that a double holds exactly; lower bits choose the exponent, the ties and
    // the sign. Because the generator is seeded with a constant, a failing value comes back on the
    // next run.
    const std::uint64_t bits = rng();
    const int exponent = static_cast<int>(bits % 75U) - 4;
    double x = std::ldexp(static_cast<double>(bits >> 11U) / 9007199254740992.0, exponent);
    // 4503599627370496 is 2^52. From there on neighbouring doubles are at least 1 apart and cannot
    // hold a half, so the addition would be rounded away; below it, floor(x) + 0.5 is exact and a
    // true tie.
    if ((bits >> 8U) % 4U == 0U && x < 4503599627370496.0) {
        x = std::floor(x) + 0.5;
    }
    return (bits >> 7U) % 2U == 0U ? x : -x;
}

// The limits and layout of one integer class, kept apart from the host's own tables so that the
// reference shares nothing with the code it checks.
struct IntegerClass {
    const char *name;
    // The limits are long double because 18446744073709551615 needs 64 bits of mantissa; as a
    // double it would become 2^64 and the clamp would let through one value too many.
    long double lowest;
    long double highest;
    // The width of one element, used both to copy it out and to work out the shift that restores
    // its sign.
    size_t bytes;
    bool isSigned;
};

// The order matters: the conversion test below picks entries 0 and 5, int8 and uint32, as its
// outer classes. A new row belongs at the end, or those indices have to change with it.
const IntegerClass integerClasses[] = {
    {"int8", -128.0L, 127.0L, 1, true},
    {"uint8", 0.0L, 255.0L, 1, false},
    {"int16", -32768.0L, 32767.0L, 2, true},
    {"uint16", 0.0L, 65535.0L, 2, false},
    {"int32", -2147483648.0L, 2147483647.0L, 4, true},
    {"uint32", 0.0L, 4294967295.0L, 4, false},
    {"int64", -9223372036854775808.0L, 9223372036854775807.0L, 8, true},
    {"uint64", 0.0L, 18446744073709551615.0L, 8, false},
};

// MATLAB's rule in 64-bit-mantissa arithmetic, where x + 1/2 is exact.
long double reference(long double x, const IntegerClass &c) {
    // This must come first: a NaN compares false with both limits, so it would pass through the
    // clamp below unchanged.
    if (std::isnan(x)) {
        return 0.0L;
    }
    // Negative values are mirrored so that halves go away from zero: -2.5 becomes -floor(3.0) =
    // -3, where floor(-2.5 + 0.5) would give -2. Infinities pass through floor and are brought to
    // a limit by the next line.
    const long double r = x < 0 ? -std::floor(-x + 0.5L) : std::floor(x + 0.5L);
    return r < c.lowest ? c.lowest : (r > c.highest ? c.highest : r);
}

// The one element of a 1x1 integer array, as a long double.
long double integerElement(const mxArray *array, const IntegerClass &c) {
    // Starting from zero matters for the narrow classes: the copy fills only the low bytes, and
    // the rest must not hold leftovers.
    std::uint64_t bits = 0;
    std::memcpy(&bits, mxGetPr(array), c.bytes); // little-endian hosts
    if (!c.isSigned) {
        return static_cast<long double>(bits);
    }
    // Moves the element's sign bit to the top and shifts back, so that the sign bit is copied
    // down. For int8 -5 the byte is fb and the shift 56, which gives the 64-bit -5. For an 8-byte
    // class the shift is 0. It relies on >> of a negative value keeping the sign.
    const unsigned shift = 64U - 8U * static_cast<unsigned>(c.bytes);
    return static_cast<long double>(static_cast<std::int64_t>(bits << shift) >> shift);
}

// Spells a double the way the parser reads it. NaN and the infinities need their own branches,
// since printf writes "nan" and "inf", and the error table above has inf refused as an unknown
// function.
std::string written(double x) {
    if (std::isnan(x)) {
        return "NaN";
    }
    if (std::isinf(x)) {
        return x < 0 ? "-Inf" : "Inf";
    }
    char text[40];
    // Seventeen significant digits are enough to get the same double back, so the literal and the
    // reference start from the same value. The longest such text, with sign, point and a
    // three-digit exponent, is 24 characters.
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// The caller owns the array and must destroy it. It may be null, with the failure already
// recorded, so callers test for that before reading it. EXPECT is used since an ASSERT can only
// stand in a function that returns void.
mxArray *made(const std::string &literal) {
    std::string error;
    mxArray *array = host::createFromLiteral(literal, error);
    EXPECT_NE(array, nullptr) << literal << ": " << error;
    return array;
}

} // namespace

TEST(Literal, IntegerConversionsMatchALongDoubleReference) {
    // On a platform whose long double has only the 53 digits of a double, the build stops here
    // instead of comparing against a reference that rounds like the code under test.
    static_assert(std::numeric_limits<long double>::digits >= 64, "x + 1/2 must be exact");
    std::mt19937_64 rng(17);
    // Values at ties and just past the limits. 4294967295.5 rounds to one above uint32's highest.
    // The two long integers are not doubles: they become 2^63 and 2^64, one above the highest
    // int64 and uint64, so both must saturate.
    const double specials[] = {0.5,
                               -0.5,
                               1.5,
                               2.5,
                               -2.5,
                               127.5,
                               -128.5,
                               255.5,
                               0.49999999999999994,
                               4294967295.5,
                               9223372036854775807.0,
                               18446744073709551615.0,
                               HUGE_VAL,
                               -HUGE_VAL,
                               std::nan("")};
    for (const IntegerClass &c : integerClasses) {
        // The first 15 passes take the special values and the next 2000 draw random ones. This is
        // repeated for each class, and the generator runs on between classes, so each gets
        // different random values.
        for (int i = 0; i < 2000 + static_cast<int>(std::size(specials)); ++i) {
            const double x =
                i < static_cast<int>(std::size(specials)) ? specials[i] : randomDouble(rng);
            const std::string literal = std::string(c.name) + "(" + written(x) + ")";
            mxArray *array = made(literal);
            if (array == nullptr) {
                continue;
            }
            // An ASSERT, so the first mismatch ends the test instead of printing thousands. A
            // small negative value gives -0 in the reference, for instance for -0.25, which
            // compares equal to the integer 0.
            ASSERT_EQ(integerElement(array, c), reference(x, c)) << literal;
            mxDestroyArray(array);
            // And through a second conversion, innermost first.
            for (const IntegerClass &outer : {integerClasses[0], integerClasses[5]}) {
                // Wraps the literal already tested, giving for example int8(uint8(300)). The
                // expected value is the reference applied twice, 300 to 255 and then to 127. For
                // large 64-bit values this also shows whether the inner result is passed on
                // exactly.
                const std::string twice = std::string(outer.name) + "(" + literal + ")";
                mxArray *converted = made(twice);
                if (converted == nullptr) {
                    continue;
                }
                ASSERT_EQ(integerElement(converted, outer), reference(reference(x, c), outer))
                    << twice;
                mxDestroyArray(converted);
            }
        }
    }
}

TEST(Literal, SingleIsTheNearestSingle) {
    std::mt19937_64 rng(18);
    for (int i = 0; i < 5000; ++i) {
        // Within single's range, so the nearest single is finite.
        const double x = std::ldexp(randomDouble(rng), -static_cast<int>(rng() % 140U));
        const std::string literal = "single(" + written(x) + ")";
        mxArray *array = made(literal);
        if (array == nullptr) {
            continue;
        }
        float f = 0.0F;
        std::memcpy(&f, mxGetPr(array), sizeof f);
        // Released before the assertions, which leave the test when they fail.
        mxDestroyArray(array);
        // Both values are widened before the subtraction, so that the distance is not itself
        // rounded to a double.
        const auto distance = [x](float y) {
            return std::fabs(static_cast<long double>(x) - static_cast<long double>(y));
        };
        // The result is the nearest single if neither neighbour is closer. With "less or equal" a
        // tie passes on either side; which way ties go is pinned by fixed values in other tests,
        // such as 16777217 giving 16777216.
        const long double d = distance(f);
        ASSERT_LE(d, distance(std::nextafter(f, HUGE_VALF))) << literal;
        ASSERT_LE(d, distance(std::nextafter(f, -HUGE_VALF))) << literal;
    }
}

namespace {

// A literal that must make exactly the array another one makes, written in
// the plain forms the tables above pin down.
struct Same {
    const char *literal;
    const char *reference;
};

// Compares two literals through their rendered text, so class, shape, order, values and the real
// part's bytes must all agree. One serial taken at the start covers the arrays of both.
void expectSame(const Same &c) {
    const unsigned long long serial = mxhostSerial();
    std::string error;
    // Despite its name this holds the error of the second literal, not its array. It must stay
    // empty, which shows that the reference itself could be made.
    std::string reference;
    const std::string made = parse(c.literal, error);
    // Needed besides the comparison: if both literals were refused, both texts would be empty and
    // would count as equal.
    EXPECT_FALSE(made.empty()) << c.literal << ": " << error;
    EXPECT_EQ(made, parse(c.reference, reference)) << c.literal << " and " << c.reference;
    EXPECT_TRUE(reference.empty()) << c.reference << ": " << reference;
    EXPECT_EQ(mxhostCountSince(serial), 0U) << c.literal;
}

} // namespace

// The value picks the class, not the number of digits: 0x00FF is uint8 and 0x100 is uint16. The
// suffix decides how bits are read, so 0xFFs8 is -1 but 0xFFs16 is 255. In "- -0x10" the inner
// sign already saturates to 0, so the outer one has nothing to bring back. In a bracket the class
// works as any integer class: [0xFF 1.5] is uint8 with 1.5 rounded to 2.
TEST(Literal, HexAndBinaryTakeTheirClass) {
    // Without a suffix the smallest unsigned class that holds the value;
    // with one, its bits in that width, two's complement when signed.
    const Made cases[] = {
        {"0xFF", "uint8 1x1\n  value: 255\n  bytes: ff\n"},
        {"0x0", "uint8 1x1\n  value: 0\n  bytes: 00\n"},
        {"0x00FF", "uint8 1x1\n  value: 255\n  bytes: ff\n"},
        {"0x100", "uint16 1x1\n  value: 256\n  bytes: 00 01\n"},
        {"0xFFFF", "uint16 1x1\n  value: 65535\n  bytes: ff ff\n"},
        {"0x10000", "uint32 1x1\n  value: 65536\n  bytes: 00 00 01 00\n"},
        {"0x61626364", "uint32 1x1\n  value: 1633837924\n  bytes: 64 63 62 61\n"},
        {"0x100000000", "uint64 1x1\n  value: 4294967296\n  bytes: 00 00 00 00 01 00 00 00\n"},
        {"0xFFFFFFFFFFFFFFFF",
         "uint64 1x1\n  value: 18446744073709551615\n  bytes: ff ff ff ff ff ff ff ff\n"},
        {"0b101", "uint8 1x1\n  value: 5\n  bytes: 05\n"},
        {"0B100000000", "uint16 1x1\n  value: 256\n  bytes: 00 01\n"},
        {"0xFFs8", "int8 1x1\n  value: -1\n  bytes: ff\n"},
        {"0x80s8", "int8 1x1\n  value: -128\n  bytes: 80\n"},
        {"0x7Fs8", "int8 1x1\n  value: 127\n  bytes: 7f\n"},
        {"0xFFs16", "int16 1x1\n  value: 255\n  bytes: ff 00\n"},
        {"0b11111111s8", "int8 1x1\n  value: -1\n  bytes: ff\n"},
        {"0x1u16", "uint16 1x1\n  value: 1\n  bytes: 01 00\n"},
        {"0xFFu64", "uint64 1x1\n  value: 255\n  bytes: ff 00 00 00 00 00 00 00\n"},
        {"0xFFFFFFFFs32", "int32 1x1\n  value: -1\n  bytes: ff ff ff ff\n"},
        {"0x8000000000000000s64",
         "int64 1x1\n  value: -9223372036854775808\n  bytes: 00 00 00 00 00 00 00 80\n"},
        // Negating an unsigned value saturates at 0; a signed one at its ends.
        {"-0x10", "uint8 1x1\n  value: 0\n  bytes: 00\n"},
        {"int8(-0x10)", "int8 1x1\n  value: 0\n  bytes: 00\n"},
        {"- -0x10", "uint8 1x1\n  value: 0\n  bytes: 00\n"},
        {"-0xFFs8", "int8 1x1\n  value: 1\n  bytes: 01\n"},
        {"-0x80s8", "int8 1x1\n  value: 127\n  bytes: 7f\n"},
        {"+0x10", "uint8 1x1\n  value: 16\n  bytes: 10\n"},
        {"int16(-0x10s16)", "int16 1x1\n  value: -16\n  bytes: f0 ff\n"},
        {"[0xFF 1.5]", "uint8 1x2\n  value: 255 2\n  bytes: ff 02\n"},
        {"[1 -0x10]", "uint8 1x2\n  value: 1 0\n  bytes: 01 00\n"},
    };
    for (const Made &c : cases) {
        expectMade(c);
    }
    // For a bad suffix or a value that does not fit, the position is where the number starts,
    // while text left over after a number is reported where it starts: the S of 0xFFS8 at 5.
    // Suffixes are lower case only. For "0xFF + 1" the position is that of the sign.
    const struct {
        const char *literal;
        const char *message;
    } refused[] = {
        {"0x100s8", "0x100s8 at position 1 does not fit int8"},
        {"0x1FFu8", "0x1FFu8 at position 1 does not fit uint8"},
        {"uint8(0x10000s16)", "0x10000s16 at position 7 does not fit int16"},
        {"0xFFs7", "unknown type suffix 's7' at position 1"},
        {"0xFFu", "unknown type suffix 'u' at position 1"},
        {"0xFFS8", "unexpected text at position 5"},
        {"0b", "bad binary number at position 1"},
        {"0b2", "bad binary number at position 1"},
        {"0xg", "bad hexadecimal number at position 1"},
        {"0xFFi", "unexpected text at position 5"},
        {"0x1.5", "unexpected text at position 4"},
        {"0xFF + 1", "only decimal numbers, Inf, NaN and pi can be added or subtracted, at "
                     "position 6"},
    };
    for (const auto &c : refused) {
        expectError(c.literal, c.message);
    }
    // A 1 and 64 zeros are 65 bits, one too many. The next case has 63 zeros, exactly 64 bits, and
    // must give 2^63. Together they fix the limit to the digit.
    expectError("0b1" + std::string(64, '0'), "binary number too large at position 1");
    expectMade({("0b1" + std::string(63, '0')).c_str(),
                "uint64 1x1\n  value: 9223372036854775808\n  bytes: 00 00 00 00 00 00 00 80\n"});
}

namespace {

// The bytes C's own conversions make of value read in width bits, as the
// literal with that suffix must hold them.
std::string suffixReference(std::uint64_t value, unsigned width, bool isSigned) {
    // The caller must pass a value that fits in width bits, as the sign test looks only at what is
    // left above bit width - 1.
    std::uint64_t bits = value;
    // At 64 bits there is nothing to extend, and shifting a 64-bit one by 64 would be undefined,
    // so that width is kept out. For 0x80 at width 8, bit 7 is set, the mask is 0xFF and all bits
    // above it are filled in, which reads as -128.
    if (isSigned && width < 64U && (value >> (width - 1U)) != 0U) {
        bits = value | ~((std::uint64_t{1} << width) - 1U); // sign-extended
    }
    std::string out = std::string(isSigned ? "int" : "uint") + std::to_string(width) + " 1x1\n";
    char text[32];
    if (isSigned) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(bits));
    } else {
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(bits));
    }
    out += "  value: " + std::string(text) + "\n  bytes:";
    // Lowest byte first, as the host's memory holds it: 0x100 at width 16 gives 00 01. The
    // sign-extended bits above the width are not printed.
    for (unsigned k = 0; k < width / 8U; ++k) {
        std::snprintf(text, sizeof text, " %02x",
                      static_cast<unsigned>((bits >> (8U * k)) & 0xFFU));
        out += text;
    }
    return out + "\n";
}

} // namespace

TEST(Literal, HexSuffixesMatchTwosComplementCasts) {
    std::mt19937_64 rng(21);
    for (int i = 0; i < 4000; ++i) {
        // Shifts 8 by 0 to 3, giving 8, 16, 32 or 64.
        const unsigned width = 8U << (rng() % 4U);
        const bool isSigned = rng() % 2U == 0U;
        // Values of every length up to the width, and some a bit beyond.
        const unsigned length = 1U + static_cast<unsigned>(rng() % (width + 2U));
        // The length runs from 1 to width + 2 bits, so at width 8 a value can reach 1023 and some
        // literals must be refused. From 64 up the draw is used whole, since the mask would need a
        // shift by 64 or more.
        const std::uint64_t value =
            length >= 64U ? rng() : rng() & ((std::uint64_t{1} << length) - 1U);
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(value));
        const std::string literal = hex + std::string(isSigned ? "s" : "u") + std::to_string(width);
        // The test for 64 comes first, both because any 64-bit value fits and because the shift
        // after it would be undefined at that width.
        const bool fits = width == 64U || value < (std::uint64_t{1} << width);
        if (fits) {
            std::string error;
            ASSERT_EQ(parse(literal, error), suffixReference(value, width, isSigned))
                << literal << ": " << error;
        } else {
            // The message repeats the literal as written, suffix included, so the expected text
            // can be put together from the same parts.
            expectError(literal, literal + " at position 1 does not fit " +
                                     (isSigned ? "int" : "uint") + std::to_string(width));
        }
    }
}

// Set against uint64(9007199254740993), which keeps its last digit. 18446744073709551615 in
// brackets comes out right all the same: it becomes the double 2^64 and then saturates. A
// conversion inside the brackets still reads its own number exactly, so in the mixed entry one
// element ends in 993 and the other in 992.
TEST(Literal, BracketsBuildDoubles) {
    // Only a whole number given straight to a conversion is read exactly;
    // in brackets it is a double first.
    const Made cases[] = {
        {"uint64([9007199254740993])",
         "uint64 1x1\n  value: 9007199254740992\n  bytes: 00 00 00 00 00 00 20 00\n"},
        {"int64([-9007199254740993])",
         "int64 1x1\n  value: -9007199254740992\n  bytes: 00 00 00 00 00 00 e0 ff\n"},
        {"uint64([18446744073709551615])",
         "uint64 1x1\n  value: 18446744073709551615\n  bytes: ff ff ff ff ff ff ff ff\n"},
        {"uint64([uint64(9007199254740993) 9007199254740993])",
         "uint64 1x2\n  value: 9007199254740993 9007199254740992\n  bytes: 01 00 00 00 00 00 20 "
         "00 00 00 00 00 00 00 20 00\n"},
        {"[int64(-9007199254740993); 1]",
         "int64 2x1\n  value: -9007199254740993 1\n  bytes: ff ff ff ff ff ff df ff 01 00 00 00 "
         "00 00 00 00\n"},
    };
    for (const Made &c : cases) {
        expectMade(c);
    }
}

// The bytes show the real part, so 2i and 1j print eight zero bytes and differ in the imag line. A
// conversion treats the parts alike: uint8(1+2.5i) has the imaginary part 3.
TEST(Literal, ComplexPiInfNaN) {
    const Made cases[] = {
        {"1+2i", "double 1x1 complex\n  value: 1\n  imag: 2\n  bytes: 00 00 00 00 00 00 f0 3f\n"},
        {"2i", "double 1x1 complex\n  value: 0\n  imag: 2\n  bytes: 00 00 00 00 00 00 00 00\n"},
        {"1j", "double 1x1 complex\n  value: 0\n  imag: 1\n  bytes: 00 00 00 00 00 00 00 00\n"},
        {"pi", "double 1x1\n  value: 3.1415926535897931\n  bytes: 18 2d 44 54 fb 21 09 40\n"},
        {"single(pi)", "single 1x1\n  value: 3.1415927410125732\n  bytes: db 0f 49 40\n"},
        {"uint8([pi -pi])", "uint8 1x2\n  value: 3 0\n  bytes: 03 00\n"},
        {"uint8(1+2.5i)", "uint8 1x1 complex\n  value: 1\n  imag: 3\n  bytes: 01\n"},
        {"[uint8(1) 2i]", "uint8 1x2 complex\n  value: 1 0\n  imag: 0 2\n  bytes: 01 00\n"},
    };
    for (const Made &c : cases) {
        expectMade(c);
    }
    // The sign in -2i applies to both parts, so the real part is -0, and since bytes are compared
    // a plain 0 would not match. The spacing rule holds here too: [1 +2i] is two elements and [1 +
    // 2i] is one.
    const Same same[] = {
        {"[1+2i 3]", "complex([1 3], [2 0])"},
        {"1 - 2i", "complex(1, -2)"},
        {"2i + 1", "complex(1, 2)"},
        {"-2i", "complex(-0, -2)"},
        {"1.5e1j", "complex(0, 15)"},
        {"[1i 2; 3 4j]", "complex([0 2; 3 0], [1 0; 0 4])"},
        {"[1 +2i]", "complex([1 0], [0 2])"},
        {"[1 + 2i]", "complex(1, 2)"},
        {"[Inf -Inf NaN]", "[Inf -Inf NaN]"},
        {"pi + 1", "4.1415926535897931"},
        {"[pi -pi]", "[3.1415926535897931 -3.1415926535897931]"},
        {"[1 NaN+1i]", "complex([1 NaN], [0 1])"},
        // Arithmetic whose imaginary part is zero leaves a real number, as
        // in MATLAB; complex() stays complex.
        {"1 + 0i", "1"},
        {"[2i - 2i]", "0"},
        {"[1+2i]", "complex(1, 2)"},
    };
    for (const Same &c : same) {
        expectSame(c);
    }
    // No MATLAB array is a complex logical.
    for (const char *literal : {"logical(1+2i)", "logical(2i)", "logical(complex(1, 0))",
                                "logical([1 2i])", "logical(complex(uint8(1), uint8(0)))"}) {
        // The class of the value counts, not whether its imaginary part is zero: complex(1, 0) is
        // refused although 1 + 0i is a real number.
        expectError(literal, "Complex values cannot be converted to logicals.");
    }
    // pi is a constant, so a parenthesis after it is read as a call to a function that does not
    // exist.
    expectError("pi(1)", "unknown function 'pi'");
    // Only the lower-case i and j mark an imaginary number, and only when no name goes on after
    // them. In both cases the number ends at the 2 and position 2 is left over.
    expectError("2I", "unexpected text at position 2");
    expectError("2if", "unexpected text at position 2");
    // A conversion's result cannot take part in a sum, even when it is a plain scalar. The
    // position is that of the sign: 10 here, after eight characters of call and a space.
    expectError("uint8(1) + 1", "only decimal numbers, Inf, NaN and pi can be added or "
                                "subtracted, at position 10");
    expectError("[1 'a' + 1]", "only decimal numbers, Inf, NaN and pi can be added or "
                               "subtracted, at position 8");
}

// The class of the result and its size follow separate rules. A 0x0 piece adds no elements yet
// still sets the class: [uint8([]) 300] is uint8 255. Other empty shapes do count for size: two
// 1x0 rows make a 2x0 array.
TEST(Literal, ConcatenationFollowsMatlabClassRules) {
    const Made cases[] = {
        // An integer class wins, values converted with rounding and saturation.
        {"[uint8(200) 300]", "uint8 1x2\n  value: 200 255\n  bytes: c8 ff\n"},
        {"[300 uint8(200)]", "uint8 1x2\n  value: 255 200\n  bytes: ff c8\n"},
        {"[int8(-5) -200.5 2.5]", "int8 1x3\n  value: -5 -128 3\n  bytes: fb 80 03\n"},
        {"[uint8(1) true]", "uint8 1x2\n  value: 1 1\n  bytes: 01 01\n"},
        {"[single(2.5) int16(1)]", "int16 1x2\n  value: 3 1\n  bytes: 03 00 01 00\n"},
        // Of two integer classes, the leftmost.
        {"[uint8(1) int8(-1)]", "uint8 1x2\n  value: 1 0\n  bytes: 01 00\n"},
        {"[int8(-1) uint8(200)]", "int8 1x2\n  value: -1 127\n  bytes: ff 7f\n"},
        {"[1 int16(2) uint8(3)]", "int16 1x3\n  value: 1 2 3\n  bytes: 01 00 02 00 03 00\n"},
        // char with anything but logical is char.
        {"['a' 66]", "char 1x2\n  value: 97 66\n  bytes: 61 00 42 00\n"},
        {"[66 'a']", "char 1x2\n  value: 66 97\n  bytes: 42 00 61 00\n"},
        {"['a' uint8(66)]", "char 1x2\n  value: 97 66\n  bytes: 61 00 42 00\n"},
        {"['ab'; 'cd']", "char 2x2\n  value: 97 99 98 100\n  bytes: 61 00 63 00 62 00 64 00\n"},
        {"['' 65]", "char 1x1\n  value: 65\n  bytes: 41 00\n"},
        {"['' 'ab']", "char 1x2\n  value: 97 98\n  bytes: 61 00 62 00\n"},
        // logical with double is double; logical alone stays logical.
        {"[true false]", "logical 1x2\n  value: 1 0\n  bytes: 01 00\n"},
        {"[true single(2.5)]", "single 1x2\n  value: 1 2.5\n  bytes: 00 00 80 3f 00 00 20 40\n"},
        // A 0x0 piece is left out, but its class counts.
        {"[uint8([]) 300]", "uint8 1x1\n  value: 255\n  bytes: ff\n"},
        {"[[] []]", "double 0x0\n  value:\n  bytes:\n"},
        {"[zeros(1, 2, 'uint8') 1]", "uint8 1x3\n  value: 0 0 1\n  bytes: 00 00 01\n"},
        {"[zeros(2, 0, 'int8') int8([1; 2])]", "int8 2x1\n  value: 1 2\n  bytes: 01 02\n"},
        {"[zeros(1, 0, 'uint8'); zeros(1, 0)]", "uint8 2x0\n  value:\n  bytes:\n"},
        // Signs by class.
        {"-uint8(5)", "uint8 1x1\n  value: 0\n  bytes: 00\n"},
        {"-int8(-128)", "int8 1x1\n  value: 127\n  bytes: 7f\n"},
        {"-[int8(-128) 5]", "int8 1x2\n  value: 127 -5\n  bytes: 7f fb\n"},
        {"-zeros(1, 2, 'uint16')", "uint16 1x2\n  value: 0 0\n  bytes: 00 00 00 00\n"},
    };
    for (const Made &c : cases) {
        expectMade(c);
    }
    // A sign turns char and logical into double, so -'a' is -97 and -true is -1, and -zeros(1, 2)
    // has to give negative zeros. An imaginary part given by complex() is kept even when it is
    // zero, unlike one left over from a sum.
    const Same same[] = {
        {"[1 []]", "1"},
        {"[[] 1]", "1"},
        {"[[1 2] 3]", "[1 2 3]"},
        {"[[1; 2] [3; 4]]", "[1 3; 2 4]"},
        {"[[1 2]; [3 4]]", "[1 2; 3 4]"},
        {"[[1 2]; 3 4]", "[1 2; 3 4]"},
        {"[[1 2] 3; 4 5 6]", "[1 2 3; 4 5 6]"},
        {"[[1; 2], [3 4; 5 6]]", "[1 3 4; 2 5 6]"},
        {"[[[1]]]", "1"},
        {"[true 2]", "[1 2]"},
        {"[single(1) 2]", "single([1 2])"},
        {"[1 complex(2, 3)]", "complex([1 2], [0 3])"},
        {"[complex(1, 0) 2]", "complex([1 2], [0 0])"},
        {"[zeros(1, 2) 1]", "[0 0 1]"},
        {"-'a'", "-97"},
        {"+'a'", "97"},
        {"-true", "-1"},
        {"-[1 2]", "[-1 -2]"},
        {"-zeros(1, 2)", "[-0 -0]"},
        {"-single(1.5)", "single(-1.5)"},
        {"[1 2; 3 4;]", "[1 2; 3 4]"},
        {"[;1]", "1"},
    };
    for (const Same &c : same) {
        expectSame(c);
    }
    // [zeros(1, 0); 1] is refused since a 1x0 row has no columns while the next has one; only a
    // 0x0 piece is skipped. The size refusals arise when a huge block of zeros has to be written
    // out beside other values, and they give the shape of the whole bracket: 20000000 + 1 columns.
    const struct {
        const char *literal;
        const char *message;
    } refused[] = {
        {"[[1 2]; 3]", "Dimensions of arrays being concatenated are not consistent."},
        {"[[1; 2] 3]", "Dimensions of arrays being concatenated are not consistent."},
        {"[zeros(1, 0); 1]", "Dimensions of arrays being concatenated are not consistent."},
        {"['a' true]", "Conversion to char from logical is not possible."},
        {"[true 'a']", "Conversion to char from logical is not possible."},
        {"[cell(1, 1) 1]", "[] takes a full numeric value, not cell 1x1"},
        {"[1 sparse(1)]", "[] takes a full numeric value, not double 1x1 sparse"},
        {"-cell(1, 1)", "- takes a full numeric value, not cell 1x1"},
        {"[1']", "transpose is not supported at position 3"},
        {"[1 2]'", "unexpected text at position 6"},
        {"[zeros(1, 20000000) 1]",
         "a 1x20000001 bracketed array is more than mexrun lists element by element"},
        {"[zeros(1, 3000000) 1; zeros(1, 3000000) 2]",
         "a 2x3000001 bracketed array is more than mexrun lists element by element"},
        {"-zeros(1, 20000000)",
         "a 1x20000000 double array of zeros can only stand alone or in a conversion, not in "
         "brackets or after a sign"},
    };
    for (const auto &c : refused) {
        expectError(c.literal, c.message);
    }
    // Zeros alone stay unlisted, however many.
    const unsigned long long serial = mxhostSerial();
    std::string error;
    // 20000002 elements, more than in the refused entry above, yet allowed because each piece is
    // zeros. The class is still worked out: uint8 wins over the double zeros.
    mxArray *big = host::createFromLiteral("[zeros(1, 20000000, 'uint8') zeros(1, 2)]", error);
    ASSERT_NE(big, nullptr) << error;
    // Only the shape is compared; rendering would list some twenty million elements.
    EXPECT_EQ(host::describeShape(big), "uint8 1x20000002");
    mxDestroyArray(big);
    EXPECT_EQ(mxhostCountSince(serial), 0U);
}

TEST(Literal, NestedBracketsLayOutAsOneMatrix) {
    // A random matrix written flat, and again as blocks of columns and rows
    // nested in brackets: both must make the same array.
    std::mt19937_64 rng(25);
    // The remainder gives 0 to bound - 1, so bound must not be 0; the calls here pass constants or
    // a size plus one.
    const auto below = [&rng](size_t bound) { return static_cast<size_t>(rng() % bound); };
    for (int round = 0; round < 300; ++round) {
        const size_t m = 1 + below(4);
        const size_t n = 1 + below(5);
        std::vector<int> values(m * n);
        for (int &v : values) {
            // From -100 to 99, which int8 holds, so the second comparison at the end converts
            // without saturating.
            v = static_cast<int>(rng() % 200) - 100;
        }
        // Values are kept row by row, i * n + j, in the order the text is written, not in the
        // column order of the finished array.
        const auto cell = [&](size_t i, size_t j) { return std::to_string(values[i * n + j]); };
        std::string flat = "[";
        for (size_t i = 0; i < m; ++i) {
            for (size_t j = 0; j < n; ++j) {
                // The flat form puts a comma between elements while the blocks use only a space. A
                // negative number in a block then depends on the rule that a sign with a space
                // before it and none after starts an element.
                flat += cell(i, j) + (j + 1 < n ? ", " : "");
            }
            flat += i + 1 < m ? "; " : "]";
        }
        // Split the rows at r and the columns at c: [[A B]; [C D]] with any
        // empty block left out, and sometimes a [] put in.
        const size_t r = below(m + 1);
        // The cut may fall at 0 or n, which leaves one block of each pair without columns.
        const size_t c = below(n + 1);
        // Writes rows i0 up to i1 and columns j0 up to j1, the ends not included. Each row closes
        // with ";", the last one too. With no columns the block is only brackets and semicolons,
        // an empty piece that must drop out when it is joined.
        const auto block = [&](size_t i0, size_t i1, size_t j0, size_t j1) {
            std::string b = "[";
            for (size_t i = i0; i < i1; ++i) {
                for (size_t j = j0; j < j1; ++j) {
                    b += cell(i, j) + " ";
                }
                b += ";";
            }
            return b + "]";
        };
        std::string nested = "[";
        for (const auto &[i0, i1] : {std::pair<size_t, size_t>{0, r}, {r, m}}) {
            // A band without rows is left out. The cut r may be 0 or m, so one of the two can be
            // empty, but not both, since m is at least 1.
            if (i0 == i1) {
                continue;
            }
            // For the matrix [1 2; 3 4] cut at r = 1 and c = 1, without the extra [], the whole
            // text becomes [[[1 ;] [2 ;]];[[3 ;] [4 ;]];]. About one band in three also gets a []
            // in the middle, which must change nothing.
            nested += "[" + block(i0, i1, 0, c) + (rng() % 3 == 0 ? " [] " : " ") +
                      block(i0, i1, c, n) + "];";
        }
        nested += "]";
        expectSame({nested.c_str(), flat.c_str()});
        // The strings joined here are temporaries, and Same keeps only pointers to them. They last
        // until expectSame returns, which is long enough.
        expectSame({("int8(" + nested + ")").c_str(), ("int8(" + flat + ")").c_str()});
    }
}

namespace {

struct Refused {
    const char *literal;
    const char *message;
};

} // namespace

// In "[1,\n2]" the break ends the row although a comma stands before it, and "[1\n-2]" is two
// rows, not 1 - 2. The innermost bracket or parenthesis decides: in "[uint8(\n1)]" the break is
// inside the call and is refused, square brackets around it or not. Within a quoted text even a
// lone CR ends the line.
TEST(Literal, LineBreaksInBracketsStartRows) {
    // As in MATLAB, a line break inside brackets ends a row, as ';' does;
    // CR LF, LF and CR alike, and empty rows add nothing.
    const Same same[] = {
        {"[1 2\n3 4]", "[1 2; 3 4]"},
        {"[1 2\r\n3 4]", "[1 2; 3 4]"},
        {"[1 2\r3 4]", "[1 2; 3 4]"},
        {"[1 2 \n 3 4]", "[1 2; 3 4]"},
        {"[1 2;\n3 4]", "[1 2; 3 4]"},
        {"[1 2\n\n3 4\n]", "[1 2; 3 4]"},
        {"[\n1 2]", "[1 2]"},
        {"[1,\n2]", "[1; 2]"},
        {"[1\n-2]", "[1; -2]"},
        {"[1 -2\n3 -4]", "[1 -2; 3 -4]"},
        {"[[1 2]\n[3 4]]", "[1 2; 3 4]"},
        {"['ab'\n'cd']", "['ab'; 'cd']"},
        {"['a'\n'b']", "['a'; 'b']"},
        {"[uint8(1) 2\nuint8(3) 4]", "uint8([1 2; 3 4])"},
        {"uint8([1\n2])", "uint8([1; 2])"},
        // Before and after the whole literal a line break is a blank line.
        {"\nuint8(1)\r\n", "uint8(1)"},
    };
    for (const Same &c : same) {
        expectSame(c);
    }
    // A space after the break adds nothing. The two equal rows are stored down the columns, hence
    // each value appears twice in a row.
    expectMade(
        {"uint8([97 98 99 100\n 97 98 99 100])",
         "uint8 2x4\n  value: 97 97 98 98 99 99 100 100\n  bytes: 61 61 62 62 63 63 64 64\n"});
    // Anywhere else MATLAB's statement would end there.
    const Refused refused[] = {
        {"[1 2\n3]", "Dimensions of arrays being concatenated are not consistent."},
        {"uint8(\n1)", "unexpected line break at position 7"},
        {"zeros(1,\n2)", "unexpected line break at position 9"},
        {"[uint8(\n1)]", "unexpected line break at position 8"},
        {"[uint8(1\n)]", "unexpected line break at position 9"},
        {"uint8\n(1)", "unexpected line break at position 6"},
        {"[1 +\n2]", "unexpected line break at position 5"},
        {"[1 -\r\n2]", "unexpected line break at position 5"},
        {"- \n1", "unexpected line break at position 3"},
        {"1 +\n2", "unexpected line break at position 4"},
        {"1\n2", "unexpected text at position 3"},
        // No text runs over the end of its line.
        {"'ab\ncd'", "unterminated string: a line break at position 4"},
        {"['ab\n' 'cd']", "unterminated string: a line break at position 5"},
        {"'a\r'", "unterminated string: a line break at position 3"},
        {"uint8('a\nb')", "unterminated string: a line break at position 9"},
    };
    for (const Refused &c : refused) {
        expectError(c.literal, c.message);
    }
}

// The longest possible name is taken first and then looked up, so Inf1 is not Inf followed by 1.
// For a number the reading stops at the first character that cannot belong to it: [0b12] reads 0b1
// and stops at the 2 in position 5. A suffix is read whole before it is judged, which is why 'u8a'
// is quoted in full.
TEST(Literal, NamesAndNumbersDoNotRunTogether) {
    // Inf1 is a name of its own, as in MATLAB, and a number may not run
    // straight into a name, a digit or a point.
    const Refused refused[] = {
        {"[Inf1]", "unknown function 'Inf1'"},
        {"[NaN1]", "unknown function 'NaN1'"},
        {"Inf1", "unknown function 'Inf1'"},
        {"[1 -NaN2]", "unknown function 'NaN2'"},
        {"[Inf_]", "unknown function 'Inf_'"},
        {"[pi2]", "unknown function 'pi2'"},
        {"[true1]", "unknown function 'true1'"},
        {"Inf(1)", "unknown function 'Inf'"},
        {"[2pi]", "unexpected text at position 3"},
        {"[1Inf]", "unexpected text at position 3"},
        {"[0b12]", "unexpected text at position 5"},
        {"[0xFFu8a]", "unknown type suffix 'u8a' at position 2"},
        {"[0x1.5]", "unexpected text at position 5"},
        {"[1.5.2]", "unexpected text at position 5"},
        {"[2i3]", "unexpected text at position 3"},
        {"[1e]", "unexpected text at position 3"},
        {"[Inf.5]", "unexpected text at position 5"},
        {"[pi.5]", "unexpected text at position 4"},
        {"[true.5]", "unexpected text at position 6"},
    };
    for (const Refused &c : refused) {
        expectError(c.literal, c.message);
    }
    // A space or a sign does end a name: [Inf-1] is a difference, and Inf less 1 is still Inf.
    const Same same[] = {
        {"[Inf 1]", "[Inf, 1]"},
        {"[NaN -Inf]", "[NaN, -Inf]"},
        {"[Inf-1]", "Inf"},
        {"[1 Inf]", "[1, Inf]"},
        {"[pi 1]", "[3.1415926535897931 1]"},
        {"[1.5 .5]", "[1.5, 0.5]"},
        {"[2i 3]", "complex([0 3], [2 0])"},
    };
    for (const Same &c : same) {
        expectSame(c);
    }
}

// The refusal goes by class and not by content: char(logical([])) has no elements and fails all
// the same.
TEST(Literal, CharOfLogicalIsRefused) {
    // MATLAB's error, as for ['a' true].
    for (const char *literal :
         {"char(true)", "char([true false])", "char(logical([1 0]))", "char(logical([]))",
          "char(zeros(1, 2, 'logical'))", "[char(false) 'a']", "char(char(true))"}) {
        expectError(literal, "Conversion to char from logical is not possible.");
    }
    // Going through another class first lifts the restriction, as double(true) is no longer
    // logical, and the other direction, logical(char(1)), is allowed. This local table hides the
    // function made() for the rest of the test.
    const Made made[] = {
        {"char(uint8(65))", "char 1x1\n  value: 65\n  bytes: 41 00\n"},
        {"char(double(true))", "char 1x1\n  value: 1\n  bytes: 01 00\n"},
        {"int8(true)", "int8 1x1\n  value: 1\n  bytes: 01\n"},
        {"logical(char(1))", "logical 1x1\n  value: 1\n  bytes: 01\n"},
    };
    for (const Made &c : made) {
        expectMade(c);
    }
}

// As with line breaks, the innermost enclosure counts: [uint8(zeros (1, 2))] is accepted because
// the space lies inside parentheses, and [uint8([int8 (1)])] is refused because it is directly
// inside brackets again. The position is that of the parenthesis, not of the space: with two
// spaces after true it is 14.
TEST(Literal, ASpaceBeforeAParenthesisSplitsACallInBrackets) {
    // MATLAB reads [zeros (1, 2)] as zeros and (1, 2); mexrun refuses it.
    const Refused refused[] = {
        {"[complex (1, 2)]", "space before '(' at position 10: inside brackets it splits the "
                             "call, as in MATLAB"},
        {"[zeros (1, 2)]", "space before '(' at position 8: inside brackets it splits the call, "
                           "as in MATLAB"},
        {"[1, uint8\t(2)]", "space before '(' at position 11: inside brackets it splits the "
                            "call, as in MATLAB"},
        {"[pi (1)]", "space before '(' at position 5: inside brackets it splits the call, as in "
                     "MATLAB"},
        {"[Inf (1)]", "space before '(' at position 6: inside brackets it splits the call, as in "
                      "MATLAB"},
        {"uint8([true  (1)])", "space before '(' at position 14: inside brackets it splits the "
                               "call, as in MATLAB"},
        {"[uint8(1) [int8 (2)]]", "space before '(' at position 17: inside brackets it splits "
                                  "the call, as in MATLAB"},
        {"[uint8([int8 (1)])]", "space before '(' at position 14: inside brackets it splits the "
                                "call, as in MATLAB"},
    };
    for (const Refused &c : refused) {
        expectError(c.literal, c.message);
    }
    // Outside brackets, and inside a call's parentheses, white space
    // separates nothing.
    const Same same[] = {
        {"[complex(1, 2)]", "complex(1, 2)"},
        {"complex (1, 2)", "complex(1, 2)"},
        {"uint8 (5)", "uint8(5)"},
        {"[uint8(zeros (1, 2))]", "uint8([0 0])"},
        {"[uint8( 5 ) 1]", "uint8([5 1])"},
    };
    for (const Same &c : same) {
        expectSame(c);
    }
}

// The order changes values. In [int8(1) uint8(200); 3 4] the 200 is cut to 127 by its int8 row. In
// [single(1) 16777217; int32(1) 2] joining in one step would keep 16777217, while the single row
// makes it 16777216 first. It also decides what is allowed: [true 1; 'a' 'b'] works only because
// its first row is double by the time it meets char.
TEST(Literal, RowsJoinFirstThenTheColumn) {
    // [a b; c d] is the rows joined side by side, each taking its class, and
    // then those joined one above the other.
    const Made made[] = {
        // The single row rounds 16777217 before it becomes int32.
        {"[single(1) 16777217; int32(1) 2]",
         "int32 2x2\n  value: 1 1 16777216 2\n  bytes: 01 00 00 00 01 00 00 00 00 00 00 01 02 00 "
         "00 00\n"},
        // [true 1] is a double row, which may join a char row.
        {"[true 1; 'a' 'b']", "char 2x2\n  value: 1 97 1 98\n  bytes: 01 00 61 00 01 00 62 00\n"},
        {"[int8(1) uint8(200); 3 4]", "int8 2x2\n  value: 1 3 127 4\n  bytes: 01 03 7f 04\n"},
        {"[uint8(1) int8(-1); uint8(2) 3]", "uint8 2x2\n  value: 1 2 0 3\n  bytes: 01 02 00 03\n"},
        {"[int8(1) uint8(2); int8(3) 4]", "int8 2x2\n  value: 1 3 2 4\n  bytes: 01 03 02 04\n"},
        {"[true; 2]", "double 2x1\n  value: 1 2\n  bytes: 00 00 00 00 00 00 f0 3f 00 00 00 00 00 "
                      "00 00 40\n"},
        // A row with no elements adds no class.
        {"[true;]", "logical 1x1\n  value: 1\n  bytes: 01\n"},
        {"[true\n\n]", "logical 1x1\n  value: 1\n  bytes: 01\n"},
        {"[uint8([]); 300]", "uint8 1x1\n  value: 255\n  bytes: ff\n"},
    };
    for (const Made &c : made) {
        expectMade(c);
    }
    // Rows of two integer classes one above the other: MATLAB's class for
    // them is not plainly documented, so they are refused.
    const Refused refused[] = {
        {"[int8(1) uint8(200); uint8(3) int8(-4)]",
         "rows of int8 and uint8 one above the other at position 1: mexrun does not guess "
         "MATLAB's class for them"},
        {"[int8(1); uint8(2)]", "rows of int8 and uint8 one above the other at position 1: "
                                "mexrun does not guess MATLAB's class for them"},
        {"[uint8([]); int8([])]", "rows of uint8 and int8 one above the other at position 1: "
                                  "mexrun does not guess MATLAB's class for them"},
        {"uint8([1; int16(2); 3; uint16(4)])",
         "rows of int16 and uint16 one above the other at position 7: mexrun does not guess "
         "MATLAB's class for them"},
        {"[int8(1)\nuint8(2)]", "rows of int8 and uint8 one above the other at position 1: "
                                "mexrun does not guess MATLAB's class for them"},
        {"[['a' true]; 'bc']", "Conversion to char from logical is not possible."},
        {"['ab'; true false]", "Conversion to char from logical is not possible."},
    };
    // The classes compared are those of the rows, so int8 and uint8 within one row are fine. Rows
    // of other classes in between do not help: [1; int16(2); 3; uint16(4)] still names int16 and
    // uint16. Empty rows with an integer class count as well. The position is where the bracket
    // opens.
    for (const Refused &c : refused) {
        expectError(c.literal, c.message);
    }
}

namespace {

// MATLAB's documented class rule for [a b], written out on its own here:
// char over all, an integer class (the leftmost) over single, double and
// logical, single over double and logical, double over logical. A logical
// among the pieces of a char result is MATLAB's error, since each piece is
// converted to the result's class.
std::string combinedReference(const std::string &left, const std::string &right) {
    // A name that is not one of the four listed falls through to 3, so this is meant only for the
    // class names used in this test.
    const auto rank = [](const std::string &c) {
        if (c == "char") {
            return 4;
        }
        if (c == "single") {
            return 2;
        }
        if (c == "double") {
            return 1;
        }
        if (c == "logical") {
            return 0;
        }
        return 3; // an integer class
    };
    // The strict comparison keeps the left class on equal rank, which is what makes the leftmost
    // of two integer classes win. Applied from left to right it gives the class of a whole row. It
    // does not report a logical joined with char; the caller has to look for that itself.
    return rank(right) > rank(left) ? right : left;
}

// Enough for the class names used here: the signed and unsigned integer names contain "int", while
// single, double, logical and char do not.
bool isIntegerClass(const std::string &c) { return c.find("int") != std::string::npos; }

std::string bytesOf(const mxArray *array, size_t index) {
    // The index counts down the columns, as the array is stored. The string is built with an
    // explicit length, since elements often contain zero bytes that would otherwise end it early.
    const size_t size = mxGetElementSize(array);
    const auto *data = reinterpret_cast<const unsigned char *>(mxGetPr(array));
    return std::string(reinterpret_cast<const char *>(data + index * size), size);
}

} // namespace

TEST(Literal, RowsFirstMatchesAnElementByElementReference) {
    // Random brackets of scalars of mixed classes. Each element of the array
    // must hold what converting it to its row's class and then to the
    // array's class makes of it alone, by the conversions pinned down above.
    const char *classes[] = {"int8", "uint8", "int16", "single", "double", "logical", "char"};
    // Chosen to be changed by some class: 200 is beyond int8, 70000 beyond int16 and char,
    // 16777217 is not a single, and 2.5 and -3.5 are ties. NaN is left out, because logical(NaN)
    // would add a refusal that the prediction below does not cover.
    const char *values[] = {"0", "1", "2.5", "-3.5", "200", "300.7", "70000", "16777217", "-129"};
    std::mt19937_64 rng(29);
    const auto pick = [&rng](size_t count) { return static_cast<size_t>(rng() % count); };
    // Counts the rounds that got as far as comparing elements. Many random mixes are refused, and
    // without this the element checks could quietly stop running.
    int built = 0;
    for (int round = 0; round < 2000; ++round) {
        const size_t m = 1 + pick(3);
        const size_t n = 1 + pick(3);
        std::vector<std::string> element(m * n); // row by row
        std::vector<std::string> elementClass(m * n);
        std::vector<std::string> rowClass(m);
        std::string literal = "[";
        // Two variables because rows are joined before the column: when a literal has both kinds
        // of fault, the message about the row is the one expected.
        std::string refusal;       // a row's, found as each row is built
        std::string columnRefusal; // the rows', found once they are built
        std::string finalClass;
        std::string firstIntegerRow;
        for (size_t i = 0; i < m; ++i) {
            for (size_t j = 0; j < n; ++j) {
                const size_t k = i * n + j;
                elementClass[k] = classes[pick(std::size(classes))];
                element[k] = elementClass[k] + "(" + values[pick(std::size(values))] + ")";
                literal += element[k] + (j + 1 < n ? " " : "");
                // The class so far is combined with the next element's, so int8, double, uint8
                // gives int8 and logical, double, single gives single.
                rowClass[i] =
                    j == 0 ? elementClass[k] : combinedReference(rowClass[i], elementClass[k]);
            }
            literal += i + 1 < m ? "; " : "]";
            for (size_t j = 0; j < n; ++j) {
                // A second pass over the row, because its class is known only at the end: in
                // [logical(1) char(2)] the first element becomes an error through the second.
                if (rowClass[i] == "char" && elementClass[i * n + j] == "logical" &&
                    refusal.empty()) {
                    refusal = "Conversion to char from logical is not possible.";
                }
            }
            // Only the first row with an integer class is remembered, and only the first later row
            // that differs from it is reported, since the message names exactly two classes. The
            // position is 1 because the bracket opens the literal.
            if (isIntegerClass(rowClass[i])) {
                if (firstIntegerRow.empty()) {
                    firstIntegerRow = rowClass[i];
                } else if (firstIntegerRow != rowClass[i] && columnRefusal.empty()) {
                    columnRefusal = "rows of " + firstIntegerRow + " and " + rowClass[i] +
                                    " one above the other at position 1: mexrun does not guess "
                                    "MATLAB's class for them";
                }
            }
            finalClass = i == 0 ? rowClass[i] : combinedReference(finalClass, rowClass[i]);
        }
        // Has to wait until all rows are known, as a char row may come after the logical one.
        // Logical elements in a row that became, say, double are no problem here; only a row that
        // is logical as a whole is.
        for (size_t i = 0; i < m; ++i) {
            if (finalClass == "char" && rowClass[i] == "logical" && columnRefusal.empty()) {
                columnRefusal = "Conversion to char from logical is not possible.";
            }
        }
        if (refusal.empty()) {
            refusal = columnRefusal;
        }
        // A refused literal still tests something: the exact message, and that no array stays
        // behind.
        if (!refusal.empty()) {
            expectError(literal, refusal);
            continue;
        }
        std::string error;
        mxArray *array = host::createFromLiteral(literal, error);
        ASSERT_NE(array, nullptr) << literal << ": " << error;
        EXPECT_EQ(host::describeShape(array),
                  finalClass + " " + std::to_string(m) + "x" + std::to_string(n))
            << literal;
        for (size_t i = 0; i < m; ++i) {
            for (size_t j = 0; j < n; ++j) {
                // Converts one element by itself along the same path. The element double(16777217)
                // in a single row of an int32 result is checked against
                // int32(single(double(16777217))), which is 16777216. Leaving out the row's class
                // would expect the wrong value.
                const std::string alone =
                    finalClass + "(" + rowClass[i] + "(" + element[i * n + j] + "))";
                mxArray *reference = made(alone);
                ASSERT_NE(reference, nullptr);
                // The two orders meet here: the expected elements are kept row by row, i * n + j,
                // while the array is stored down the columns, j * m + i. Comparing bytes also
                // tells -0 from 0, which comparing values would not.
                EXPECT_EQ(bytesOf(array, j * m + i), bytesOf(reference, 0))
                    << literal << " at (" << i + 1 << ", " << j + 1 << "): " << alone;
                mxDestroyArray(reference);
            }
        }
        mxDestroyArray(array);
        ++built;
    }
    // Both outcomes must have been exercised, not only refusals.
    EXPECT_GT(built, 500);
}
