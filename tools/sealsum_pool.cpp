#include "sealsum_pool.h"

#include <system_error>
#include <utility>

namespace sealsum {
namespace {

constexpr std::size_t wakeBatch = 4;

} // namespace

OrderedPool::OrderedPool(unsigned workers, std::size_t window, std::size_t weightLimit)
    : window_(window == 0 ? 1 : window), weightLimit_(weightLimit) {
    if (workers < 2) {
        return;
    }
    threads_.reserve(workers);
    try {
        for (unsigned i = 0; i < workers; ++i) {
            threads_.emplace_back([this] { serve(); });
        }
    } catch (const std::system_error &) {
        // Fewer workers than asked for still do the work; none, this thread.
    }
}

OrderedPool::~OrderedPool() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        nextRun_ = first_ + slots_.size();
    }
    workAdded_.notify_all();
    for (std::thread &thread : threads_) {
        thread.join();
    }
}

// Each wake-up costs two switches of thread, as much as summing a small file
// takes: a worker sleeps only when no work is waiting, and wakes the owner
// only when it finished the piece the owner waits for.
void OrderedPool::serve() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        if (!stopping_ && nextRun_ >= first_ + slots_.size()) {
            ++idle_;
            workAdded_.wait(guard,
                            [this] { return stopping_ || nextRun_ < first_ + slots_.size(); });
            --idle_;
        }
        if (nextRun_ >= first_ + slots_.size()) {
            return;
        }
        // A deque keeps its elements where they are as others come and go.
        const std::size_t number = nextRun_++;
        Slot &slot = slots_[number - first_];
        guard.unlock();
        try {
            slot.work();
        } catch (...) {
            slot.error = std::current_exception();
        }
        guard.lock();
        slot.done = true;
        if (ownerWaiting_ && number == awaited_) {
            workDone_.notify_one();
        }
    }
}

void OrderedPool::waitFor(std::size_t number) {
    std::unique_lock<std::mutex> guard(lock_);
    // Whatever has not started yet must, before this thread sleeps.
    if (idle_ != 0 && nextRun_ < first_ + slots_.size()) {
        workAdded_.notify_all();
    }
    awaited_ = number;
    ownerWaiting_ = true;
    workDone_.wait(guard, [this, number] { return slots_[number - first_].done; });
    ownerWaiting_ = false;
}

void OrderedPool::reportDone() {
    for (;;) {
        Slot slot;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            if (slots_.empty() || !slots_.front().done) {
                return;
            }
            slot = std::move(slots_.front());
            slots_.pop_front();
            ++first_;
            held_ -= slot.weight;
        }
        if (slot.error) {
            std::rethrow_exception(slot.error);
        }
        slot.report();
    }
}

void OrderedPool::reportThrough(std::size_t number) {
    waitFor(number);
    // Pieces finish out of order: the oldest may still be running.
    {
        const std::lock_guard<std::mutex> guard(lock_);
        number = first_;
    }
    waitFor(number);
    reportDone();
}

void OrderedPool::add(std::function<void()> work, std::function<void()> report,
                      std::size_t weight) {
    if (threads_.empty()) {
        work();
        report();
        return;
    }
    // A report that throws has still made room: the work is added all the
    // same, and the exception thrown after it.
    std::exception_ptr failed;
    for (;;) {
        std::size_t half = 0;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            if (slots_.empty() || failed ||
                (slots_.size() < window_ && held_ + weight <= weightLimit_)) {
                Slot slot;
                slot.work = std::move(work);
                slot.report = std::move(report);
                slot.weight = weight;
                slots_.push_back(std::move(slot));
                held_ += weight;
                // A sleeping worker is woken for a few pieces at once: waking
                // it for each costs this thread more than the piece costs it.
                if (idle_ != 0 && first_ + slots_.size() - nextRun_ >= wakeBatch) {
                    workAdded_.notify_one();
                }
                break;
            }
            half = first_ + (slots_.size() - 1) / 2;
        }
        // Full: wait for half of what waits, so that the owner wakes once for
        // many pieces of work, not once for each.
        try {
            reportThrough(half);
        } catch (...) {
            failed = std::current_exception();
        }
    }
    if (failed) {
        std::rethrow_exception(failed);
    }
    reportDone();
}

void OrderedPool::addHere(const std::function<void()> &work, const std::function<void()> &report) {
    finish();
    work();
    report();
}

void OrderedPool::finish() {
    for (;;) {
        std::size_t last = 0;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            if (slots_.empty()) {
                return;
            }
            last = first_ + slots_.size() - 1;
        }
        reportThrough(last);
    }
}

} // namespace sealsum
