// A GoogleTest program that ends as CRASHING_TEST_MODE says: unset, it
// passes; "crash" writes through a null pointer, "abort" aborts, "quit"
// leaves with status 0 in the middle of a test (what an emulator may report
// for a crash), "fail" fails an expectation. Every ending but the first must
// count as failed, in every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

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
    } else {
        FAIL() << "unknown CRASHING_TEST_MODE " << mode;
    }
}

} // namespace

TEST(Crashing, BeforeTheEnd) { SUCCEED(); }

TEST(Crashing, AsTold) { endAsTold(); }

TEST(Crashing, AfterTheEnd) { SUCCEED(); }
