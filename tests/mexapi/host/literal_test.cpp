// The argument literals of mexrun and the end-to-end tests: each syntax as
// the array it makes (class, shape, elements and bytes, as mexrun prints
// them), MATLAB's conversion rules, and every error, none of which may leave
// an array behind.
#include "host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct Made {
    const char *literal;
    const char *rendered;
};

std::string parse(const std::string &literal, std::string &error) {
    mxArray *array = mexhost::createFromLiteral(literal, error);
    if (array == nullptr) {
        return "";
    }
    std::string text = mexhost::render(array);
    mxDestroyArray(array);
    return text;
}

void expectMade(const Made &c) {
    const unsigned long long serial = mxhostSerial();
    std::string error;
    EXPECT_EQ(parse(c.literal, error), c.rendered) << c.literal << ": " << error;
    EXPECT_EQ(mxhostCountSince(serial), 0U) << c.literal;
}

void expectError(const std::string &literal, const std::string &message) {
    const unsigned long long serial = mxhostSerial();
    std::string error;
    mxArray *array = mexhost::createFromLiteral(literal, error);
    EXPECT_EQ(array, nullptr) << literal;
    EXPECT_EQ(error, message) << literal;
    EXPECT_EQ(mxhostCountSince(serial), 0U) << literal << ": an array outlived the error";
    mxDestroyArray(array);
}

} // namespace

TEST(Literal, EachSyntax) {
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
        {"''", "char 1x0\n  value:\n  bytes:\n"},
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
    for (const Made &c : cases) {
        expectMade(c);
    }
}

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
        {"int64(-0x10)", "int64 1x1\n  value: -16\n  bytes: f0 ff ff ff ff ff ff ff\n"},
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

TEST(Literal, EachErrorAndNoArrayLeftBehind) {
    const struct {
        const char *literal;
        const char *message;
    } cases[] = {
        {"", "expected a number at position 1"},
        {"[1 2 x]", "expected a number at position 6"},
        {"- -1", "expected a number at position 3"},
        {"uint8(inf)", "unknown function 'inf'"},
        {"[inf]", "expected a number at position 2"},
        {"uint8([1 2", "unterminated '['"},
        {"[1 2; 3]", "rows of a matrix differ in length"},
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
        {"mxarray(2147483648, 1, 1)", "class number 2147483648 at position 9 is too large"},
        {"mxarray(-1, 1, 1)", "a class number must be a nonnegative whole number at position 9"},
        {"logical(NaN)", "NaN cannot be converted to logical"},
        {"logical(complex(1, NaN))", "NaN cannot be converted to logical"},
        {"sparse(logical([1 NaN]))", "NaN cannot be converted to logical"},
        {"sparse(uint8(1))", "sparse() takes a real logical or a double value, not uint8"},
        {"sparse('a')", "sparse() takes a real logical or a double value, not char"},
        {"sparse(logical(complex(1, 1)))",
         "sparse() takes a real logical or a double value, not complex logical"},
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
    for (const auto &c : cases) {
        expectError(c.literal, c.message);
    }
}

TEST(Literal, NestingIsBounded) {
    std::string deep;
    for (int i = 0; i < 64; ++i) {
        deep += "uint8(";
    }
    expectError(deep + "1" + std::string(64, ')'),
                "more than 64 levels of nesting at position 385");
    expectMade({"uint8(uint8(uint8(7)))", "uint8 1x1\n  value: 7\n  bytes: 07\n"});
    // Far deeper than the stack would take, and still just an error.
    std::string hostile;
    for (int i = 0; i < 200000; ++i) {
        hostile += "complex(";
    }
    const unsigned long long serial = mxhostSerial();
    std::string error;
    EXPECT_EQ(mexhost::createFromLiteral(hostile, error), nullptr);
    EXPECT_EQ(error, "more than 64 levels of nesting at position 513");
    EXPECT_EQ(mxhostCountSince(serial), 0U);
}

TEST(Literal, SizesAreCheckedAgainstTheHost) {
#if SIZE_MAX > 0xFFFFFFFFU
    expectError("zeros(4294967296, 4294967296, 'uint8')",
                "a 4294967296x4294967296 uint8 array is more than this host can address");
    expectError("zeros(1, 1152921504606846976, 'double')",
                "a 1x1152921504606846976 double array is more than this host can address");
    expectError("zeros(1, 9223372036854775808, 'uint8')",
                "size 9223372036854775808 at position 10 is more than this host can address");
    // Within the address space, but no system has the memory.
    expectError("zeros(1, 9223372036854775807, 'uint8')",
                "not enough memory for a 1x9223372036854775807 uint8 array");
    expectError("mxarray(6, 1, 1152921504606846975)",
                "not enough memory for a 1x1152921504606846975 double array");
    expectError("sparse(zeros(1, 1152921504606846975))",
                "a 1x1152921504606846975 sparse double array is more than this host can address");
#else
    // Once these silently became a 1x0 array, or aborted.
    expectError("zeros(1, 4294967296, 'uint8')",
                "size 4294967296 at position 10 is more than this host can address");
    expectError("zeros(100000, 100000, 'uint8')",
                "a 100000x100000 uint8 array is more than this host can address");
    expectError("zeros(1, 268435456, 'double')",
                "a 1x268435456 double array is more than this host can address");
    expectError("cell(65536, 65536)",
                "a 65536x65536 cell array is more than this host can address");
    // Its 536870912 column starts alone would fill the address space.
    expectError("sparse(zeros(1, 536870911, 'logical'))",
                "a 1x536870911 sparse logical array is more than this host can address");
#endif
}
