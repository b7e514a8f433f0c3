// The pool that sums several files at once: reports in the order the work
// was added, whatever order it finishes in, and never more work waiting
// than its window and weight allow.
#include "sealsum_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(OrderedPool, ReportsInOrderAndBoundsWhatWaits) {
    struct Case {
        unsigned workers;
        std::size_t window;
        std::size_t weightLimit;
        std::size_t weight; // of each piece of work
        std::size_t mostWaiting;
    };
    const Case cases[] = {
        {8, 32, 1000, 1, 32}, {8, 5, 1000, 1, 5},
        {3, 100, 10, 4, 2},  // the weight binds before the window
        {4, 100, 10, 50, 1}, // one piece heavier than the limit still runs alone
        {16, 1, 1000, 0, 1},
    };
    for (const Case &c : cases) {
        constexpr std::size_t count = 600;
        std::mt19937 rng(static_cast<unsigned>(c.workers * 131 + c.window));
        std::vector<int> delays(count);
        for (int &delay : delays) {
            delay = static_cast<int>(rng() % 200);
        }
        std::vector<std::size_t> reported;
        std::atomic<std::size_t> reportedCount{0};
        std::atomic<std::size_t> started{0};
        std::atomic<std::size_t> mostAhead{0};
        {
            sealsum::OrderedPool pool(c.workers, c.window, c.weightLimit);
            for (std::size_t i = 0; i < count; ++i) {
                pool.add(
                    [&, i] {
                        // Work that starts is within the window of what has
                        // been reported (give or take the one being reported).
                        const std::size_t ahead = i + 1 - reportedCount.load();
                        std::size_t most = mostAhead.load();
                        while (ahead > most && !mostAhead.compare_exchange_weak(most, ahead)) {
                        }
                        ++started;
                        std::this_thread::sleep_for(std::chrono::microseconds(delays[i]));
                    },
                    [&, i] {
                        reported.push_back(i);
                        ++reportedCount;
                    },
                    c.weight);
            }
            pool.finish();
        }
        ASSERT_EQ(reported.size(), count) << c.workers;
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(reported[i], i) << "workers " << c.workers << " window " << c.window;
        }
        EXPECT_EQ(started.load(), count);
        EXPECT_LE(mostAhead.load(), c.mostWaiting + 1) << c.workers << " " << c.window;
    }
}

// Work runs on more than one thread at once when there are workers, and on
// the calling thread when there are not.
TEST(OrderedPool, RunsOnWorkersOrHere) {
    for (const unsigned workers : {0U, 1U, 4U}) {
        const std::thread::id here = std::this_thread::get_id();
        std::atomic<int> running{0};
        std::atomic<int> mostRunning{0};
        std::atomic<bool> onCaller{false};
        sealsum::OrderedPool pool(workers, 64, 1U << 20);
        for (int i = 0; i < 64; ++i) {
            pool.add(
                [&] {
                    onCaller = onCaller || std::this_thread::get_id() == here;
                    const int now = ++running;
                    int most = mostRunning.load();
                    while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    --running;
                },
                [] {});
        }
        pool.finish();
        if (workers < 2) {
            EXPECT_TRUE(onCaller.load()) << workers;
            EXPECT_EQ(mostRunning.load(), 1) << workers;
        } else {
            EXPECT_FALSE(onCaller.load());
            EXPECT_GT(mostRunning.load(), 1);
            EXPECT_LE(mostRunning.load(), static_cast<int>(workers));
        }
    }
}

// addHere waits for everything before it, and nothing after it has started.
TEST(OrderedPool, WorkHereRunsAlone) {
    std::atomic<int> running{0};
    std::vector<int> reported;
    bool aloneHere = true;
    sealsum::OrderedPool pool(6, 16, 1U << 20);
    for (int i = 0; i < 40; ++i) {
        const auto work = [&] {
            ++running;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            --running;
        };
        const auto report = [&reported, i] { reported.push_back(i); };
        if (i % 10 == 5) {
            pool.addHere([&] { aloneHere = aloneHere && running.load() == 0; }, report);
        } else {
            pool.add(work, report);
        }
    }
    pool.finish();
    EXPECT_TRUE(aloneHere);
    ASSERT_EQ(reported.size(), 40U);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
}

// An exception from work arrives in its report's place, in order, and the
// pool goes on.
TEST(OrderedPool, AnExceptionTakesItsReportsPlace) {
    std::vector<int> seen;
    sealsum::OrderedPool pool(4, 8, 1U << 20);
    for (int i = 0; i < 20; ++i) {
        try {
            pool.add(
                [i] {
                    std::this_thread::sleep_for(std::chrono::microseconds(100 * (i % 3)));
                    if (i % 7 == 3) {
                        throw std::runtime_error(std::to_string(i));
                    }
                },
                [&seen, i] { seen.push_back(i); });
        } catch (const std::runtime_error &error) {
            seen.push_back(-std::stoi(error.what()));
        }
    }
    for (;;) {
        try {
            pool.finish();
            break;
        } catch (const std::runtime_error &error) {
            seen.push_back(-std::stoi(error.what()));
        }
    }
    ASSERT_EQ(seen.size(), 20U);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i % 7 == 3 ? -i : i);
    }
}

} // namespace
