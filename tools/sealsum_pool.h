// Work on a pool of threads whose results are reported on the calling
// thread in the order the work was added, as a list of files is summed on
// several cores and printed in argument order. Memory stays bounded: at
// most `window` pieces of work, holding at most `weightLimit` bytes between
// them (any one piece may hold more), wait to be reported.
#ifndef SEALSUM_POOL_H
#define SEALSUM_POOL_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sealsum {

class OrderedPool {
  public:
    // With fewer than two workers (or none that could be started) the work
    // runs on the calling thread as it is added.
    OrderedPool(unsigned workers, std::size_t window, std::size_t weightLimit);
    // Runs no work that has not started; reports nothing more.
    ~OrderedPool();
    OrderedPool(const OrderedPool &) = delete;
    OrderedPool &operator=(const OrderedPool &) = delete;

    // Runs work on a pool thread, then report on this thread once everything
    // added before has been reported. weight is what the piece of work holds
    // until it is reported. An exception from work is thrown here, from the
    // call that would have reported it, in report's place.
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
        bool done = false;
        std::exception_ptr error;
    };

    void serve();
    // Waits until the piece numbered number (one of slots_) is done.
    void waitFor(std::size_t number);
    // Reports the oldest pieces that are already done.
    void reportDone();
    // Waits for the piece numbered number and the oldest, then reports the
    // oldest pieces that are done: at least one.
    void reportThrough(std::size_t number);

    std::size_t window_;
    std::size_t weightLimit_;
    std::mutex lock_;
    std::condition_variable workAdded_;
    std::condition_variable workDone_;
    std::deque<Slot> slots_;
    std::size_t first_ = 0;   // the number of slots_.front() among all added
    std::size_t nextRun_ = 0; // the number of the next piece to start
    std::size_t held_ = 0;    // the weight of slots_
    unsigned idle_ = 0;       // workers waiting for work
    bool ownerWaiting_ = false;
    std::size_t awaited_ = 0; // the piece the owner waits for
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace sealsum

#endif
