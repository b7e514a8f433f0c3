/*
 * Calls the gateway with a data array and a starting register, and checks its refusals, its
 * printed trace and the four bytes of its result. The data is taken as 32-bit words, most
 * significant byte first, and folded into the register; the inverted register comes back in a
 * uint32 scalar with its highest byte first in memory. The trace prints the byte count, the
 * starting register and then one line per byte in folding order, so it shows the word order as
 * well as the input. Refused calls must print nothing and create nothing, which expectRefused
 * checks.
 */
#include "call_support.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

using e2e::Call;
using e2e::expectRefused;

namespace {

// Ends each line with a newline, the last one too, so that cpLines can be appended directly.
std::string trace(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &line : lines) {
        out += line + "\n";
    }
    return out;
}

// Gives the bytes in the order they are folded, as two lower-case hex digits each. Values must be
// at most 0xFF, or the line would have more digits than the trace prints.
std::string cpLines(const std::vector<unsigned> &bytes) {
    std::string out;
    for (unsigned b : bytes) {
        char line[16];
        std::snprintf(line, sizeof line, "cp %02x\n", b);
        out += line;
    }
    return out;
}

} // namespace

// A call and the one message it must fail with. The order of checks is tested by rows that break
// several rules at once.
struct Refusal {
    int nlhs;
    std::vector<std::string> args;
    const char *message;
};

TEST(Sealfold, RefusalsInTheirOrder) {
    const char *twoInputs = "Two inputs required.";
    const char *tooMany = "Too many output arguments.";
    const char *dataClass = "First input argument is not an unsigned integer.";
    const char *initClass = "Second input argument is not in uint32 precision.";
    const char *shape = "Input data should be a scalar or vector.";
    // The checks run in this order: number of inputs, number of outputs, class of the data, class
    // of the register, shape of the data. The row with nlhs 3 and two double arguments breaks the
    // last four and must report tooMany; the same arguments with nlhs 1 report dataClass. Being
    // unsigned is not enough for the data: uint16 and uint64 are refused too. A 0 by 0 array is no
    // vector, so it fails on shape.
    const Refusal cases[] = {
        {1, {}, twoInputs},
        {1, {"uint8([97 98 99 100])"}, twoInputs},
        {2, {"uint8([97 98 99 100])"}, twoInputs},
        {1, {"uint8([1 2 3 4])", "uint32(0)", "uint32(0)"}, twoInputs},
        {2, {"uint8([1 2 3 4])", "uint32(0)", "uint32(0)"}, twoInputs},
        {2, {"uint8([97 98 99 100])", "uint32(4294967295)"}, tooMany},
        {3, {"double([1 2; 3 4])", "double(1)"}, tooMany},
        {1, {"double([1 2 3 4])", "uint32(0)"}, dataClass},
        {1, {"int32([1 2 3 4])", "uint32(0)"}, dataClass},
        {1, {"uint16([1 2 3 4])", "uint32(0)"}, dataClass},
        {1, {"uint64([1 2])", "uint32(0)"}, dataClass},
        {1, {"int8([1 2 3 4])", "uint32(0)"}, dataClass},
        {1, {"'abcd'", "uint32(0)"}, dataClass},
        {1, {"cell(1, 4)", "uint32(0)"}, dataClass},
        {1, {"mxarray(200, 1, 4)", "uint32(0)"}, dataClass},
        {1, {"uint32(1)", "mxarray(200, 1, 1)"}, initClass},
        {1, {"double([1 2; 3 4])", "double(1)"}, dataClass},
        {1, {"uint8([1 2 3 4])", "double(1)"}, initClass},
        {1, {"uint8([1 2; 3 4])", "double(1)"}, initClass},
        {1, {"uint8([1 2 3 4])", "uint8(1)"}, initClass},
        {1, {"uint8([1 2; 3 4])", "uint32(0)"}, shape},
        {1, {"uint32([1 2; 3 4])", "uint32(0)"}, shape},
        {1, {"uint8([])", "uint32(0)"}, shape},
        {1, {"zeros(0, 0, 'uint32')", "uint32([])"}, shape},
    };
    for (const Refusal &c : cases) {
        Call call(c.nlhs, c.args);
        std::string what = "nlhs " + std::to_string(c.nlhs);
        for (const std::string &a : c.args) {
            what += " " + a;
        }
        expectRefused(call, c.message, what);
    }
}

TEST(Sealfold, MendedRefusals) {
    const char *partial = "Input data length should be a multiple of four bytes.";
    const char *emptyInit = "Second input argument should not be empty.";
    // These two checks come after the shape check, length before register. Three bytes with an
    // empty register report partial. A 1 by 0 array passes as a vector and its length 0 is a
    // multiple of four, so it gets as far as emptyInit. A uint32 scalar is four bytes and also
    // passes the length check.
    const Refusal cases[] = {
        {1, {"uint8(97)", "uint32(0)"}, partial},
        {1, {"uint8([1 2 3])", "uint32(0)"}, partial},
        {1, {"uint8([1 2 3 4 5])", "uint32(0)"}, partial},
        {1, {"uint8([1; 2; 3; 4; 5; 6])", "uint32(0)"}, partial},
        {1, {"uint8([1 2 3])", "uint32([])"}, partial},
        {1, {"uint8([1 2 3 4])", "uint32([])"}, emptyInit},
        {1, {"uint8([1 2 3 4])", "zeros(1, 0, 'uint32')"}, emptyInit},
        {1, {"uint32(5)", "zeros(0, 3, 'uint32')"}, emptyInit},
        {1, {"zeros(1, 0, 'uint8')", "uint32([])"}, emptyInit},
    };
    for (const Refusal &c : cases) {
        Call call(c.nlhs, c.args);
        expectRefused(call, c.message, c.args[0] + " " + c.args[1]);
    }
}

// The trace is the whole printed text, and bytes are the result's bytes in memory order, not the
// digits of the uint32 element.
struct Result {
    int nlhs;
    std::vector<std::string> args;
    std::string trace;
    std::vector<std::uint8_t> bytes;
};

TEST(Sealfold, TracesAndResults) {
    // The first row holds 61 62 63 64 in memory, which is the word 0x64636261, so the trace runs
    // 64 63 62 61. The register ends at 0x4D106D25, and its inverse 0xB2EF92DA is stored as B2 EF
    // 92 DA. uint32(1633837924) is 0x61626364, so there the trace runs 61 62 63 64 and the result
    // is the usual CRC-32 of "abcd", ED82CD11. In the row with three registers only the first
    // element is used.
    const Result cases[] = {
        {1,
         {"uint8([97 98 99 100])", "uint32(4294967295)"},
         trace({"cp_size 00000004", "crc ffffffff"}) + cpLines({0x64, 0x63, 0x62, 0x61}),
         {0xB2, 0xEF, 0x92, 0xDA}},
        {1,
         {"uint8([97; 98; 99; 100])", "uint32(4294967295)"},
         trace({"cp_size 00000004", "crc ffffffff"}) + cpLines({0x64, 0x63, 0x62, 0x61}),
         {0xB2, 0xEF, 0x92, 0xDA}},
        {1,
         {"uint32(1633837924)", "uint32(4294967295)"},
         trace({"cp_size 00000004", "crc ffffffff"}) + cpLines({0x61, 0x62, 0x63, 0x64}),
         {0xED, 0x82, 0xCD, 0x11}},
        {1,
         {"uint32([825373492 892745528])", "uint32(4294967295)"},
         trace({"cp_size 00000008", "crc ffffffff"}) +
             cpLines({0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38}),
         {0x9A, 0xE0, 0xDA, 0xAF}},
        {1,
         {"uint8([0 0 0 0])", "uint32(0)"},
         trace({"cp_size 00000004", "crc 00000000"}) + cpLines({0, 0, 0, 0}),
         {0xFF, 0xFF, 0xFF, 0xFF}},
        {1,
         {"uint8([97 98 99 100])", "uint32(0)"},
         trace({"cp_size 00000004", "crc 00000000"}) + cpLines({0x64, 0x63, 0x62, 0x61}),
         {0x6C, 0x54, 0xB2, 0x39}},
        {1,
         {"uint8([97 98 99 100])", "uint32(305419896)"},
         trace({"cp_size 00000004", "crc 12345678"}) + cpLines({0x64, 0x63, 0x62, 0x61}),
         {0xE2, 0x7D, 0xEA, 0xF7}},
        {1,
         {"uint32([1; 2; 3])", "uint32(305419896)"},
         trace({"cp_size 0000000c", "crc 12345678"}) +
             cpLines({0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}),
         {0x5A, 0x2E, 0x41, 0xBE}},
        {1,
         {"uint8([97 98 99 100])", "uint32([4294967295 5 6])"},
         trace({"cp_size 00000004", "crc ffffffff"}) + cpLines({0x64, 0x63, 0x62, 0x61}),
         {0xB2, 0xEF, 0x92, 0xDA}},
        {1,
         {"uint8('abcdefgh')", "uint32(4294967295)"},
         trace({"cp_size 00000008", "crc ffffffff"}) +
             cpLines({0x64, 0x63, 0x62, 0x61, 0x68, 0x67, 0x66, 0x65}),
         {0xD7, 0xC6, 0x8C, 0x43}},
        // The register carries on where the first call's finished value, inverted, left it.
        {1,
         {"uint8('efgh')", "uint32(0x4D106D25)"},
         trace({"cp_size 00000004", "crc 4d106d25"}) + cpLines({0x68, 0x67, 0x66, 0x65}),
         {0xD7, 0xC6, 0x8C, 0x43}},
        {1,
         {"uint8('efgh')", "uint32(3667062706)"},
         trace({"cp_size 00000004", "crc da92efb2"}) + cpLines({0x68, 0x67, 0x66, 0x65}),
         {0x72, 0x3E, 0x66, 0x9E}},
        // A statement call still fills the first slot.
        {0,
         {"uint8([97 98 99 100])", "uint32(4294967295)"},
         trace({"cp_size 00000004", "crc ffffffff"}) + cpLines({0x64, 0x63, 0x62, 0x61}),
         {0xB2, 0xEF, 0x92, 0xDA}},
        // The complexity of data is not looked at; only its real part is read.
        {1,
         {"complex(uint8([97 98 99 100]), uint8([1 2 3 4]))", "uint32(4294967295)"},
         trace({"cp_size 00000004", "crc ffffffff"}) + cpLines({0x64, 0x63, 0x62, 0x61}),
         {0xB2, 0xEF, 0x92, 0xDA}},
        // Empty vectors hold no bytes: the register comes back inverted.
        {1,
         {"zeros(1, 0, 'uint8')", "uint32(4294967295)"},
         trace({"cp_size 00000000", "crc ffffffff"}),
         {0, 0, 0, 0}},
        {1,
         {"zeros(0, 1, 'uint32')", "uint32(305419896)"},
         trace({"cp_size 00000000", "crc 12345678"}),
         {0xED, 0xCB, 0xA9, 0x87}},
        // Literals as MATLAB reads them: uint8(4294967295) is already 255,
        // and [1 - 2 3 4 5] is the four elements -1 3 4 5.
        {1,
         {"uint8([97 98 99 100])", "uint32(uint8(4294967295))"},
         trace({"cp_size 00000004", "crc 000000ff"}) + cpLines({0x64, 0x63, 0x62, 0x61}),
         {0xB2, 0x51, 0xB4, 0xC8}},
        {1,
         {"uint8([1 - 2 3 4 5])", "uint32(0)"},
         trace({"cp_size 00000004", "crc 00000000"}) + cpLines({0x05, 0x04, 0x03, 0x00}),
         {0xE4, 0x05, 0xF4, 0xD2}},
    };
    for (const Result &c : cases) {
        Call call(c.nlhs, c.args);
        const std::string what = c.args[0] + " " + c.args[1];
        ASSERT_FALSE(call.result.failed) << what << ": " << call.result.error;
        // The full text is compared, so an extra, missing or reordered line fails as well as a
        // wrong byte.
        EXPECT_EQ(call.result.printed, c.trace) << what;
        ASSERT_NE(call.out(), nullptr) << what;
        EXPECT_EQ(host::describeShape(call.out()), "uint32 1x1") << what;
        EXPECT_EQ(call.outBytes(), c.bytes) << what;
        EXPECT_EQ(call.result.created, 1U) << what;
    }
}

// The stored bytes B2 EF 92 DA, loaded as a little-endian uint32, read 0xDA92EFB2, which is
// 3667062706. Passing this element back as the register therefore does not continue the sum; the
// bytes must first be reversed and inverted.
TEST(Sealfold, ResultElementReadsTheValueByteReversed) {
    Call call(1, {"uint8([97 98 99 100])", "uint32(4294967295)"});
    std::uint32_t element = 0;
    std::memcpy(&element, mxGetPr(call.out()), sizeof element);
    EXPECT_EQ(element, 3667062706U);
}

TEST(Sealfold, LongInputTracesEveryByte) {
    // 1 KiB of uint32 words: 2 + 4096 trace lines, in word byte order.
    std::string words = "uint32([";
    // 1024 words of four bytes are 4096 bytes, which the trace prints in hex as 00001000.
    std::string expected = "cp_size 00001000\ncrc ffffffff\n";
    for (unsigned i = 0; i < 1024; ++i) {
        // The product wraps modulo 2^32, which spreads values over all four bytes. For i = 1 the
        // word is 0x9E3779B1, so its lines are cp 9e, 37, 79 and b1.
        const unsigned w = i * 2654435761U;
        words += std::to_string(w) + " ";
        expected += cpLines({w >> 24, (w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF});
    }
    words += "])";
    Call call(1, {words, "uint32(4294967295)"});
    ASSERT_FALSE(call.result.failed);
    EXPECT_EQ(call.result.printed, expected);
}

#if SIZE_MAX > 0xFFFFFFFFU
// Needs a 64-bit size_t, since the second array's length does not fit in 32 bits.
TEST(Sealfold, RefusesMoreThanFourGigabytes) {
    // 2^30 uint32 elements are 2^32 bytes, one more than the count holds.
    // The data pages are never touched, so they cost no memory.
    mxArray *data = mxhostCreateArray(mxUINT32_CLASS, 1, size_t{1} << 30, mxREAL);
    // Shared by both calls below, so it is destroyed last.
    mxArray *init = mxhostCreateArray(mxUINT32_CLASS, 1, 1, mxREAL);
    ASSERT_NE(data, nullptr);
    host::CallResult r = host::callGateway(e2e::plugin().gateway, 1, {data, init});
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "Input data should hold at most 4294967295 bytes.");
    // The size must be refused before the trace starts, so not even the cp_size line appears.
    EXPECT_EQ(r.printed, "");
    mxDestroyArray(data);
    // 2^32 + 4 bytes cut to 32 bits would be 4, a count that passes the other checks, so this
    // catches a size narrowed before it is compared. The first array would narrow to 0. Both are
    // vectors with a multiple of four bytes, which leaves the size limit as the only reason to
    // refuse.
    mxArray *bytes = mxhostCreateArray(mxUINT8_CLASS, (size_t{1} << 32) + 4, 1, mxREAL);
    ASSERT_NE(bytes, nullptr);
    r = host::callGateway(e2e::plugin().gateway, 1, {bytes, init});
    EXPECT_EQ(r.error, "Input data should hold at most 4294967295 bytes.");
    mxDestroyArray(bytes);
    mxDestroyArray(init);
}
#endif
