// The stand-in host's promises to the tests built on it: data blocks end at
// an inaccessible page, sparse arrays hold only their stored elements,
// arguments are read-only during a call, the error call unwinds to the host,
// and what a failed call created is discarded.
#include "guarded_page.h"
#include "host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <sys/resource.h>
#endif

// AddressSanitizer reserves more address space than any limit set here.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LAYER_TEST_UNDER_ASAN 1
#endif
#endif

namespace {

using test_support::pageSize;

void raisesAfterCreating(int, mxArray *plhs[], int, const mxArray *[]) {
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    mexPrintf("before %d\n", 1);
    mexErrMsgTxt("Refused.");
}

// Gateways that fault on purpose, for the death tests (not run on Windows).
#ifndef _WIN32
void writesIntoItsArgument(int, mxArray *[], int, const mxArray *prhs[]) {
    reinterpret_cast<volatile unsigned char *>(mxGetPr(prhs[0]))[0] = 1;
}

void readsPastItsArguments(int, mxArray *[], int nrhs, const mxArray *prhs[]) {
    mexPrintf("%p\n", static_cast<const void *>(prhs[nrhs]));
}

void readsPastTheData(int, mxArray *[], int, const mxArray *prhs[]) {
    const auto *data = reinterpret_cast<const volatile unsigned char *>(mxGetPr(prhs[0]));
    mexPrintf("%u\n", static_cast<unsigned>(data[mxGetNumberOfElements(prhs[0])]));
}

void readsPastTheStoredData(int, mxArray *[], int, const mxArray *prhs[]) {
    const auto *data = reinterpret_cast<const volatile unsigned char *>(mxGetPr(prhs[0]));
    mexPrintf("%u\n", static_cast<unsigned>(data[mxGetNzmax(prhs[0]) * mxGetElementSize(prhs[0])]));
}

void writesIntoItsIndices(int, mxArray *[], int, const mxArray *prhs[]) {
    reinterpret_cast<volatile mwIndex *>(mxGetJc(prhs[0]))[0] = 1;
}

// Its test runs outside ASan only, whose shadow memory does not fit the limit.
#ifndef LAYER_TEST_UNDER_ASAN
void printsWithoutEnd(int, mxArray *[], int, const mxArray *[]) {
    for (;;) {
        mexPrintf("%01000d\n", 0);
    }
}
#endif
#endif

bool endsAtPage(const void *start, size_t bytes) {
    return (reinterpret_cast<std::uintptr_t>(start) + bytes) % pageSize() == 0;
}

mxArray *bytes(size_t count) { return mxhostCreateArray(mxUINT8_CLASS, 1, count, mxREAL); }

} // namespace

TEST(Layer, DataEndsAtAPageBoundary) {
    const size_t page = pageSize();
    for (size_t count : {size_t{0}, size_t{1}, size_t{3}, page - 1, page, page + 1}) {
        mxArray *a = bytes(count);
        ASSERT_NE(a, nullptr);
        const auto end = reinterpret_cast<std::uintptr_t>(mxGetPr(a)) + count;
        EXPECT_EQ(end % page, 0U) << count;
        mxDestroyArray(a);
    }
    mxArray *d = mxhostCreateArray(mxDOUBLE_CLASS, 3, 1, mxCOMPLEX);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mxGetPi(d)) % alignof(double), 0U);
    EXPECT_EQ((reinterpret_cast<std::uintptr_t>(mxGetPi(d)) + 24) % page, 0U);
    mxDestroyArray(d);
}

TEST(Layer, ErrorUnwindsAndDiscardsWhatTheCallCreated) {
    host::CallResult r = host::callGateway(raisesAfterCreating, 1, {});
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
    EXPECT_EQ(mxGetN(n), 12U);
    EXPECT_EQ(mxGetElementSize(n), 2U);
    mxDestroyArray(n);
}

TEST(Layer, SparseArraysHoldOnlyTheirStoredElements) {
    mxArray *s = mxhostCreateSparse(mxDOUBLE_CLASS, 1000, 2000, 3, mxCOMPLEX);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(mxIsSparse(s));
    EXPECT_EQ(mxGetClassID(s), mxDOUBLE_CLASS);
    EXPECT_EQ(mxGetM(s), 1000U);
    EXPECT_EQ(mxGetN(s), 2000U);
    EXPECT_EQ(mxGetNumberOfElements(s), 2000000U);
    EXPECT_EQ(mxGetNzmax(s), 3U);
    // Each block ends at the guard page, and no nonzero is stored yet.
    EXPECT_TRUE(endsAtPage(mxGetPr(s), 3 * sizeof(double)));
    EXPECT_TRUE(endsAtPage(mxGetPi(s), 3 * sizeof(double)));
    EXPECT_TRUE(endsAtPage(mxGetIr(s), 3 * sizeof(mwIndex)));
    EXPECT_TRUE(endsAtPage(mxGetJc(s), 2001 * sizeof(mwIndex)));
    for (size_t j = 0; j <= 2000; ++j) {
        ASSERT_EQ(mxGetJc(s)[j], 0U) << j;
    }
    mxDestroyArray(s);

    // As in MATLAB: room for one element at least; double or real logical only.
    mxArray *one = mxhostCreateSparse(mxLOGICAL_CLASS, 2, 2, 0, mxREAL);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(mxGetNzmax(one), 1U);
    EXPECT_EQ(mxGetElementSize(one), 1U);
    EXPECT_EQ(mxGetPi(one), nullptr);
    EXPECT_TRUE(endsAtPage(mxGetPr(one), 1));
    mxDestroyArray(one);
    EXPECT_EQ(mxhostCreateSparse(mxUINT8_CLASS, 2, 2, 4, mxREAL), nullptr);
    EXPECT_EQ(mxhostCreateSparse(mxLOGICAL_CLASS, 2, 2, 4, mxCOMPLEX), nullptr);
    EXPECT_EQ(mxhostCreateSparse(mxDOUBLE_CLASS, 1, SIZE_MAX, 1, mxREAL), nullptr);
    EXPECT_EQ(mxhostCreateSparse(mxDOUBLE_CLASS, 1, 1, SIZE_MAX / 4, mxREAL), nullptr);
    EXPECT_EQ(mxhostCountSince(0), 0U);

    // A full array: every element is stored, and there are no indices.
    mxArray *full = mxhostCreateArray(mxDOUBLE_CLASS, 3, 4, mxREAL);
    EXPECT_FALSE(mxIsSparse(full));
    EXPECT_EQ(mxGetNzmax(full), 12U);
    EXPECT_EQ(mxGetIr(full), nullptr);
    EXPECT_EQ(mxGetJc(full), nullptr);
    mxDestroyArray(full);
}

#ifndef _WIN32
using LayerDeathTest = ::testing::Test;

#ifndef LAYER_TEST_UNDER_ASAN
// Held to 1 GiB of address space, the kept text runs out: the call must fail
// with an error, not let an exception through the gateway.
[[noreturn]] void printUntilTheMemoryRunsOut() {
    const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
    setrlimit(RLIMIT_AS, &limit);
    const int failed = mxhostCall(printsWithoutEnd, 1, nullptr, 0, nullptr);
    const bool ok = failed == 1 && std::strcmp(mxhostErrorMessage(), "Out of memory.") == 0;
    mexhostClearOutput();
    std::exit(ok ? 0 : 1);
}

TEST(LayerDeathTest, PrintingPastTheMemoryFailsTheCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(printUntilTheMemoryRunsOut(), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(LayerDeathTest, StrayAccessFaultsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            mxArray *a = bytes(5);
            host::callGateway(readsPastTheData, 1, {a});
        },
        "");
    EXPECT_DEATH(
        {
            mxArray *a = bytes(4);
            host::callGateway(writesIntoItsArgument, 1, {a});
        },
        "");
    EXPECT_DEATH(
        {
            mxArray *a = bytes(4);
            host::callGateway(readsPastItsArguments, 1, {a});
        },
        "");
    EXPECT_DEATH(host::callGateway(readsPastItsArguments, 1, {}), "");
    EXPECT_DEATH(
        {
            mxArray *a = mxhostCreateSparse(mxLOGICAL_CLASS, 100, 100, 2, mxREAL);
            host::callGateway(readsPastTheStoredData, 1, {a});
        },
        "");
    EXPECT_DEATH(
        {
            mxArray *a = mxhostCreateSparse(mxDOUBLE_CLASS, 2, 2, 2, mxREAL);
            host::callGateway(writesIntoItsIndices, 1, {a});
        },
        "");
}
#endif
