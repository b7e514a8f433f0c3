// The stand-in host's promises to the tests built on it: data blocks end at
// an inaccessible page, arguments are read-only during a call, the error call
// unwinds to the host, and what a failed call created is discarded.
#include "host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

size_t pageSize() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// The output is stored before the error is raised, so the test can tell a host that discards it
// from one that hands it back. The message is printed first for the same reason: text from before
// the error must survive.
void raisesAfterCreating(int, mxArray *plhs[], int, const mxArray *[]) {
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    mexPrintf("before %d\n", 1);
    mexErrMsgTxt("Refused.");
}

// Gateways that fault on purpose, for the death tests (not run on Windows).
#ifndef _WIN32
void writesIntoItsArgument(int, mxArray *[], int, const mxArray *prhs[]) {
    // The volatile access keeps the compiler from dropping a store whose result nobody reads.
    reinterpret_cast<volatile unsigned char *>(mxGetPr(prhs[0]))[0] = 1;
}

void readsPastItsArguments(int, mxArray *[], int nrhs, const mxArray *prhs[]) {
    // The argument list holds nrhs pointers, so index nrhs is one past the last; with no arguments
    // that is already prhs[0].
    mexPrintf("%p\n", static_cast<const void *>(prhs[nrhs]));
}

void readsPastTheData(int, mxArray *[], int, const mxArray *prhs[]) {
    const auto *data = reinterpret_cast<const volatile unsigned char *>(mxGetPr(prhs[0]));
    // The element count serves as a byte index here, which is one past the end just for one-byte
    // classes such as the uint8 rows made by bytes().
    mexPrintf("%u\n", static_cast<unsigned>(data[mxGetNumberOfElements(prhs[0])]));
}
#endif

mxArray *bytes(size_t count) { return mxhostCreateArray(mxUINT8_CLASS, 1, count, mxREAL); }

} // namespace

TEST(Layer, DataEndsAtAPageBoundary) {
    const size_t page = pageSize();
    // The counts cover an empty block, whose pointer is itself the boundary, and both sides of a
    // full page; page + 1 bytes need a second page.
    for (size_t count : {size_t{0}, size_t{1}, size_t{3}, page - 1, page, page + 1}) {
        mxArray *a = bytes(count);
        ASSERT_NE(a, nullptr);
        const auto end = reinterpret_cast<std::uintptr_t>(mxGetPr(a)) + count;
        EXPECT_EQ(end % page, 0U) << count;
        mxDestroyArray(a);
    }
    mxArray *d = mxhostCreateArray(mxDOUBLE_CLASS, 3, 1, mxCOMPLEX);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mxGetPi(d)) % alignof(double), 0U);
    // Three doubles take 24 bytes. With a 4096-byte page the imaginary part starts at offset 4072,
    // which is 509 * 8, so ending at the page costs no alignment.
    EXPECT_EQ((reinterpret_cast<std::uintptr_t>(mxGetPi(d)) + 24) % page, 0U);
    mxDestroyArray(d);
}

TEST(Layer, ErrorUnwindsAndDiscardsWhatTheCallCreated) {
    mexhost::CallResult r = mexhost::callGateway(raisesAfterCreating, 1, {});
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "Refused.");
    EXPECT_EQ(r.printed, "before 1\n");
    EXPECT_EQ(r.created, 1U);
    EXPECT_EQ(r.outputs.at(0), nullptr);
    EXPECT_EQ(mxhostCountSince(0), 0U);
}

TEST(Layer, CreatesEveryClassWithZeroedData) {
    for (int id = 0; id <= mxOBJECT_CLASS; ++id) {
        mxArray *a = mxhostCreateArray(static_cast<mxClassID>(id), 2, 3, mxREAL);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(mxGetClassID(a), id);
        EXPECT_EQ(mxGetNumberOfElements(a), 6U);
        const auto *data = reinterpret_cast<const unsigned char *>(mxGetPr(a));
        for (size_t i = 0; i < 6 * mxGetElementSize(a); ++i) {
            ASSERT_EQ(data[i], 0) << id;
        }
        mxDestroyArray(a);
    }
    const mwSize dims[3] = {2, 3, 4};
    // Not inside a call: creation cannot fail here, so no trap is needed.
    mxArray *n = mxCreateNumericArray(3, dims, mxINT16_CLASS, mxREAL);
    EXPECT_EQ(mxGetM(n), 2U);
    // mxGetN folds the dimensions after the first into one: 3 * 4 = 12.
    EXPECT_EQ(mxGetN(n), 12U);
    EXPECT_EQ(mxGetElementSize(n), 2U);
    mxDestroyArray(n);
}

#ifndef _WIN32
using LayerDeathTest = ::testing::Test;

TEST(LayerDeathTest, StrayAccessFaultsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process, so the array it creates never counts against the
    // parent's live arrays.
    EXPECT_DEATH(
        {
            mxArray *a = bytes(5);
            mexhost::callGateway(readsPastTheData, 1, {a});
        },
        "");
    EXPECT_DEATH(
        {
            mxArray *a = bytes(4);
            mexhost::callGateway(writesIntoItsArgument, 1, {a});
        },
        "");
    EXPECT_DEATH(
        {
            mxArray *a = bytes(4);
            mexhost::callGateway(readsPastItsArguments, 1, {a});
        },
        "");
    EXPECT_DEATH(mexhost::callGateway(readsPastItsArguments, 1, {}), "");
}
#endif
