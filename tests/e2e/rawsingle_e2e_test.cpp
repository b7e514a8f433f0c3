/*
 * Calls the loaded plug-in's gateway with arguments of many classes and checks that it reads the
 * first four bytes of the first argument's data as a big-endian single and returns them as a
 * double scalar. Most tests build a Call from literals, which makes the arguments, runs the
 * gateway and frees everything when it goes out of scope. Results are compared as bits, refusals
 * by their exact message. The tests that need an exact amount of sparse storage call the host
 * directly and free the arrays themselves.
 */
#include "call_support.h"

#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

using e2e::Call;
using e2e::expectRefused;

namespace {

// Copies the result's eight bytes out as an integer, so that NaN payloads and the sign of zero are
// compared too. The call must have succeeded and filled slot 0.
std::uint64_t resultBits(const Call &call) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, mxGetPr(call.out()), sizeof bits);
    return bits;
}

} // namespace

struct Decoded {
    std::string arg;
    std::uint64_t bits;
};

TEST(Rawsingle, DecodesTheFirstFourBytes) {
    // The expected bits follow from the bytes in memory, not from the element's value.
    // uint32(32831) is 0x0000803F, stored low byte first as 3F 80 00 00, which reads as 1.0.
    // uint32(1065353216) is 0x3F800000, stored as 00 00 80 3F, which reads as the subnormal 32831
    // * 2^-149. double(1) begins with four zero bytes and so gives +0.
    const Decoded cases[] = {
        {"uint8([63 128 0 0])", 0x3FF0000000000000U},
        {"uint8([192 73 15 219])", 0xC00921FB60000000U},
        {"uint8([127 128 0 0])", 0x7FF0000000000000U},
        {"uint8([255 128 0 0])", 0xFFF0000000000000U},
        {"uint8([128 0 0 0])", 0x8000000000000000U},
        {"uint8([0 0 0 1])", 0x36A0000000000000U},
        {"uint8([127 127 255 255])", 0x47EFFFFFE0000000U},
        {"uint8([127 192 0 0])", 0x7FF8000000000000U},
        {"uint8([127 128 0 1])", 0x7FF8000020000000U},
        {"uint8([255 160 0 5])", 0xFFFC0000A0000000U},
        {"uint8([63 128 0 0 255])", 0x3FF0000000000000U},
        {"uint8([63 0; 128 0])", 0x3FF0000000000000U},
        {"uint8([63; 128; 0; 0])", 0x3FF0000000000000U},
        {"uint32(32831)", 0x3FF0000000000000U},
        {"uint32(1065353216)", 0x379007E000000000U},
        {"double(1)", 0x0000000000000000U},
        {"complex(uint8([63 128 0 0]), uint8([1 2 3 4]))", 0x3FF0000000000000U},
        // Other classes give whatever their first four bytes hold.
        {"int8([63 -128 0 0])", 0x3FF0000000000000U},
        {"uint16([32831 0])", 0x3FF0000000000000U},
        {"int32(32831)", 0x3FF0000000000000U},
        {"single(1)", 0x379007E000000000U},
        {"uint64(32831)", 0x3FF0000000000000U},
        {"int64(-1)", 0xFFFFFFFFE0000000U},
        {"logical([1 0 0 0])", 0x3820000000000000U},
        {"char([32831 0])", 0x3FF0000000000000U},
        // A sparse array's data holds its stored elements only, down the
        // columns: bytes 01 01 01 01 here, and the nonzero's own bytes below.
        {"sparse(logical([1 1; 1 1]))", 0x3820202020000000U},
        {"sparse(logical([0 1 1 1 1]))", 0x3820202020000000U},
        // 1.00000000000729 is the double whose low four bytes are 3F 80 00 00.
        {"sparse([0 0; 0 1.00000000000729])", 0x3FF0000000000000U},
        {"sparse(complex([0 1.00000000000729], [0 3]))", 0x3FF0000000000000U},
        {"sparse(zeros(2, 2))", 0x0000000000000000U},
        // Literals as MATLAB reads them. 0.1 in single precision is the
        // double 0x3FB99999A0000000, whose first bytes are 00 00 00 a0.
        {"double(single(0.1))", 0x3714000000000000U},
        {"uint32(uint8(300))", 0xC7E0000000000000U},          // ff 00 00 00
        {"logical(uint8([NaN 1 1 1]))", 0x37A0101000000000U}, // 00 01 01 01
        {"uint8([1 - 2 3 4 5])", 0x37B8202800000000U},        // 00 03 04 05
        {"'\xc3\xa9\xc3\xa9'", 0xC5201D2000000000U},          // e9 00 e9 00
        {"'\xf0\x9f\x98\x80'", 0x3FBB001BC0000000U},          // 3d d8 00 de
    };
    for (const Decoded &c : cases) {
        Call call(1, {c.arg});
        // Asserted before the output is touched: a failed call has no array to describe or read.
        ASSERT_FALSE(call.result.failed) << c.arg << ": " << call.result.error;
        EXPECT_EQ(call.result.printed, "") << c.arg;
        ASSERT_NE(call.out(), nullptr) << c.arg;
        EXPECT_EQ(host::describeShape(call.out()), "double 1x1") << c.arg;
        EXPECT_EQ(resultBits(call), c.bits) << c.arg;
        // One array made during the call, the result itself: a temporary left behind would raise
        // the count.
        EXPECT_EQ(call.result.created, 1U) << c.arg;
    }
}

TEST(Rawsingle, CountsAreNotConsulted) {
    struct Case {
        int nlhs;
        std::vector<std::string> args;
    };
    // An nlhs of 0, -1 or 3 gives the same single result, and further arguments are ignored even
    // when they are a cell or empty, which would be refused in first place.
    const Case cases[] = {
        {0, {"uint8([63 128 0 0])"}},
        {-1, {"uint8([63 128 0 0])"}},
        {3, {"uint8([63 128 0 0])"}},
        {1, {"uint8([63 128 0 0])", "cell(1, 1)", "uint8([])"}},
        {2, {"uint8([63 128 0 0])", "double(7)"}},
    };
    for (const Case &c : cases) {
        Call call(c.nlhs, c.args);
        ASSERT_FALSE(call.result.failed) << c.nlhs;
        EXPECT_EQ(resultBits(call), 0x3FF0000000000000U);
        EXPECT_EQ(call.result.created, 1U);
        // With nlhs 3, only slot 0 may be filled; the others must stay null.
        for (size_t slot = 1; slot < call.result.outputs.size(); ++slot) {
            EXPECT_EQ(call.result.outputs[slot], nullptr) << "slot " << slot;
        }
    }
}

TEST(Rawsingle, RefusesCallsWithoutFourBytesOfElementData) {
    const char *noInput = "One input argument required.";
    const char *noData = "Input argument should be numeric, logical or char.";
    const char *tooShort = "Input argument should hold at least four bytes.";
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    // The kind of data is judged before its size: cell(1, 4) gets noData, while char('a'), two
    // bytes long, gets tooShort. The limit counts bytes, not elements, so int16(1) fails with two
    // and three logicals fail with three. The last row shows that a good second argument does not
    // make up for a bad first one.
    const Case cases[] = {
        {{}, noInput},
        {{"uint8([])"}, tooShort},
        {{"zeros(1, 0, 'double')"}, tooShort},
        {{"uint8([63 128 0])"}, tooShort},
        {{"uint8(63)"}, tooShort},
        {{"int16(1)"}, tooShort},
        {{"char('a')"}, tooShort},
        {{"logical([1 1 1])"}, tooShort},
        // Sparse logicals store one byte per nonzero, and room for one at least.
        {{"sparse(true)"}, tooShort},
        {{"sparse(logical([1 0; 0 1]))"}, tooShort},
        {{"sparse(logical([1 1 1]))"}, tooShort},
        {{"sparse(logical([0 0; 0 0]))"}, tooShort},
        {{"sparse(logical(zeros(1, 100000)))"}, tooShort},
        {{"cell(1, 4)"}, noData},
        {{"struct()"}, noData},
        {{"mxarray(0, 1, 4)"}, noData},
        {{"mxarray(5, 1, 4)"}, noData},
        {{"mxarray(16, 1, 1)"}, noData},
        {{"mxarray(17, 1, 1)"}, noData},
        {{"mxarray(18, 1, 1)"}, noData},
        {{"mxarray(200, 4, 4)"}, noData},
        {{"cell(1, 1)", "uint8([63 128 0 0])"}, noData},
    };
    for (const Case &c : cases) {
        Call call(1, c.args);
        // The first row has no arguments, so args[0] may not be used as its label.
        expectRefused(call, c.message, c.args.empty() ? "no argument" : c.args[0]);
    }
}

TEST(Rawsingle, ReadsNothingBeyondASparseArraysStoredData) {
    // Stored data ending at the guard page: a read of a fifth byte faults.
    mxArray *x = mxhostCreateSparse(mxLOGICAL_CLASS, 1000, 1000, 4, mxREAL);
    ASSERT_NE(x, nullptr);
    std::memcpy(mxGetPr(x), "\x3f\x80\x00\x00", 4);
    // Called without Call, which takes only literals and cannot set the storage size. The outputs
    // and the array are therefore released by hand below.
    host::CallResult r = host::callGateway(e2e::plugin().gateway, 1, {x});
    ASSERT_FALSE(r.failed) << r.error;
    std::uint64_t bits = 0;
    std::memcpy(&bits, mxGetPr(r.outputs.at(0)), sizeof bits);
    EXPECT_EQ(bits, 0x3FF0000000000000U);
    host::releaseOutputs(r);
    mxDestroyArray(x);

    // Room for three one-byte elements is refused although the array is 1000 by 1000: the stored
    // data counts, not the product of the dimensions.
    x = mxhostCreateSparse(mxLOGICAL_CLASS, 1000, 1000, 3, mxREAL);
    ASSERT_NE(x, nullptr);
    r = host::callGateway(e2e::plugin().gateway, 1, {x});
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "Input argument should hold at least four bytes.");
    EXPECT_EQ(r.created, 0U);
    mxDestroyArray(x);
}

TEST(Rawsingle, UnparsableLiteralThrowsBeforeTheCall) {
    // Marks the point from which arrays are counted. The first literal parses and creates an
    // array, the second throws; since a constructor that throws gets no destructor call, Call must
    // free that first array itself for the count to be 0.
    const unsigned long long serial = mxhostSerial();
    EXPECT_THROW(Call(1, {"uint8([63 128 0 0])", "uint8([1 2"}), std::invalid_argument);
    EXPECT_EQ(mxhostCountSince(serial), 0U);
}

#ifndef _WIN32
TEST(Rawsingle, VersionTextStaysInPlace) {
    ASSERT_NE(e2e::plugin().version, nullptr);
    const char *first = e2e::plugin().version();
    EXPECT_STREQ(first, "MATLAB R14 native");
    EXPECT_EQ(std::strlen(first), 17U);
    Call call(1, {"uint8([63 128 0 0])"});
    // Compares addresses, not text: the string must be the same storage before and after a gateway
    // call.
    EXPECT_EQ(e2e::plugin().version(), first);
}
#else
TEST(Rawsingle, HasNoVersionExport) {
    EXPECT_EQ(GetProcAddress(static_cast<HMODULE>(e2e::plugin().handle), "mexVersion"), nullptr);
}
#endif
