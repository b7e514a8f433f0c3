// The guarded page that the kernels' and the layer's tests rely on: every
// byte of the page is usable, and the bytes on either side fault. Without
// the faults those tests would pass over reads past the buffer.
#include "guarded_page.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

using test_support::GuardedPage;

TEST(GuardedPage, EveryByteOfThePageIsUsable) {
    const GuardedPage guarded;
    ASSERT_TRUE(guarded.ok());
    ASSERT_GT(guarded.size(), 0U);
    ASSERT_EQ(guarded.size() % 4096U, 0U);
    EXPECT_EQ(guarded.size(), test_support::pageSize());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(guarded.inside()) % guarded.size(), 0U);
    volatile std::uint8_t *inside = guarded.inside();
    for (std::size_t i = 0; i < guarded.size(); ++i) {
        inside[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    for (std::size_t i = 0; i < guarded.size(); ++i) {
        ASSERT_EQ(inside[i], static_cast<std::uint8_t>(i * 7 + 1)) << i;
    }
}

#if defined(_WIN32)
// Death tests are not run under Wine; the protection is read back instead.
DWORD protectionAt(const void *address) {
    MEMORY_BASIC_INFORMATION info{};
    return VirtualQuery(address, &info, sizeof info) == sizeof info ? info.Protect : 0;
}

TEST(GuardedPage, BothNeighboursAreInaccessible) {
    const GuardedPage guarded;
    ASSERT_TRUE(guarded.ok());
    EXPECT_EQ(protectionAt(guarded.inside() - 1), static_cast<DWORD>(PAGE_NOACCESS));
    EXPECT_EQ(protectionAt(guarded.inside() + guarded.size()), static_cast<DWORD>(PAGE_NOACCESS));
    EXPECT_EQ(protectionAt(guarded.inside()), static_cast<DWORD>(PAGE_READWRITE));
}
#else
std::uint8_t readAt(const volatile std::uint8_t *p) { return *p; }

TEST(GuardedPageDeathTest, TheByteBeforeThePageFaults) {
    const GuardedPage guarded;
    ASSERT_TRUE(guarded.ok());
    EXPECT_DEATH(readAt(guarded.inside() - 1), "");
}

TEST(GuardedPageDeathTest, TheByteAfterThePageFaults) {
    const GuardedPage guarded;
    ASSERT_TRUE(guarded.ok());
    EXPECT_DEATH(readAt(guarded.inside() + guarded.size()), "");
}
#endif

} // namespace
