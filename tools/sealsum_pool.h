// Work on a pool of threads whose results are reported on the calling
// thread in the order the work was added, as a list of files is summed on
// several cores and printed in argument order. Memory stays bounded: at
// most `window` pieces of work, holding at most `weightLimit` bytes between
// them (any one piece may hold more), wait to be reported.
#ifndef SEALSUM_POOL_H
#define SEALSUM_POOL_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sealsum {

class OrderedPool {
  public:
    // With fewer than two workers (or none that could be started) the work
    // runs on the calling thread as it is added.
    OrderedPool(unsigned workers, std::size_t window, std::size_t weightLimit);
    // Starts no more work; reports nothing more.
    ~OrderedPool();
    OrderedPool(const OrderedPool &) = delete;
    OrderedPool &operator=(const OrderedPool &) = delete;

    // Runs work on a pool thread, then report on this thread once everything
    // added before has been reported. weight is what the piece of work holds
    // until it is reported. An exception from work is thrown here, from a
    // later call, in report's place; the work passed to the call that throws
    // has been added all the same.
    void add(std::function<void()> work, std::function<void()> report, std::size_t weight = 0);
    // Runs work and report on this thread, after everything added before has
    // been reported: for work that must not overlap any other.
    void addHere(const std::function<void()> &work, const std::function<void()> &report);
    // Reports everything added so far.
    void finish();

  private:
    struct Slot {
        std::function<void()> work;
        std::function<void()> report;
        std::size_t weight = 0;
        std::exception_ptr error;
        std::atomic<bool> done{false};
    };

    Slot &slot(std::size_t number) { return ring_[number % window_]; }
    void serve();
    // Wakes a sleeping worker if count or more pieces wait to start; all of
    // them with count 1.
    void wakeWorkers(std::size_t count);
    // Waits until the piece numbered number (added, not yet reported) is done.
    void waitFor(std::size_t number);
    // Reports the oldest pieces that are done; false when the oldest is not.
    bool reportDone();
    // Waits for the piece numbered number and the oldest, then reports the
    // oldest pieces that are done: at least one.
    void reportThrough(std::size_t number);

    std::size_t window_;
    std::size_t weightLimit_;
    std::size_t spread_ = 1; // a worker takes a share of what waits: 1 / spread_
    // Piece n lives in ring_[n % window_] from its add until its report.
    std::unique_ptr<Slot[]> ring_;
    std::atomic<std::size_t> added_{0};   // pieces added, in order
    std::atomic<std::size_t> claimed_{0}; // pieces a worker has taken
    std::size_t reported_ = 0;            // this thread's alone
    std::size_t held_ = 0;                // the weight added and not reported
    // Sleeping, on either side, goes through lock_.
    std::mutex lock_;
    std::condition_variable workAdded_;
    std::condition_variable workDone_;
    std::atomic<unsigned> idle_{0};       // workers asleep or falling asleep
    std::atomic<std::size_t> awaited_{0}; // the piece the owner sleeps on, plus one
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};

} // namespace sealsum

#endif
