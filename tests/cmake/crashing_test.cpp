// A GoogleTest program that ends as CRASHING_TEST_MODE says: unset, it
// passes; "crash" writes through a null pointer, "abort" aborts, "quit"
// leaves with status 0 in the middle of a test (what an emulator may report
// for a crash), "fail" fails an expectation, "forge" prints the runner's
// all-skipped verdict and then fails. Every ending but the first must count
// as failed, in every run. CRASHING_TEST_SKIP=one skips the test Skipping
// (GTEST_SKIP), =all skips every test before it does anything: a skip
// beside any failing ending must still count as failed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool told(const char *variable, const char *value) {
    const char *set = std::getenv(variable);
    return set != nullptr && std::strcmp(set, value) == 0;
}

// Whether CRASHING_TEST_SKIP tells this test to skip; the test named for it
// passes one.
bool skipTold(bool one) {
    return told("CRASHING_TEST_SKIP", "all") || (one && told("CRASHING_TEST_SKIP", "one"));
}

void endAsTold() {
    const char *mode = std::getenv("CRASHING_TEST_MODE");
    if (mode == nullptr || *mode == '\0') {
        return;
    }
    if (std::strcmp(mode, "crash") == 0) {
        // Through a volatile address, so that no compiler can fold it away.
        volatile std::uintptr_t address = 0;
        *reinterpret_cast<volatile int *>(address) = 1;
    } else if (std::strcmp(mode, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(mode, "quit") == 0) {
        std::_Exit(0);
    } else if (std::strcmp(mode, "fail") == 0) {
        ADD_FAILURE() << "failing as told";
    } else if (std::strcmp(mode, "forge") == 0) {
        std::printf("run_googletest: skipped: all 4 tests ran to the end and were skipped\n");
        ADD_FAILURE() << "failing after a forged verdict";
    } else {
        FAIL() << "unknown CRASHING_TEST_MODE " << mode;
    }
}

} // namespace

TEST(Crashing, BeforeTheEnd) {
    if (skipTold(false)) {
        GTEST_SKIP() << "skipping as told";
    }
    SUCCEED();
}

TEST(Crashing, Skipping) {
    if (skipTold(true)) {
        GTEST_SKIP() << "skipping as told";
    }
    SUCCEED();
}

TEST(Crashing, AsTold) {
    if (skipTold(false)) {
        GTEST_SKIP() << "skipping as told";
    }
    endAsTold();
}

TEST(Crashing, AfterTheEnd) {
    if (skipTold(false)) {
        GTEST_SKIP() << "skipping as told";
    }
    SUCCEED();
}
