#include "sealsum_pool.h"

#include <system_error>
#include <utility>

namespace sealsum {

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

void OrderedPool::serve() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        workAdded_.wait(guard, [this] { return stopping_ || nextRun_ < first_ + slots_.size(); });
        if (nextRun_ >= first_ + slots_.size()) {
            return;
        }
        // A deque keeps its elements where they are as others come and go.
        Slot &slot = slots_[nextRun_ - first_];
        ++nextRun_;
        guard.unlock();
        try {
            slot.work();
        } catch (...) {
            slot.error = std::current_exception();
        }
        guard.lock();
        slot.done = true;
        workDone_.notify_all();
    }
}

void OrderedPool::reportOldest() {
    Slot slot;
    {
        std::unique_lock<std::mutex> guard(lock_);
        workDone_.wait(guard, [this] { return slots_.front().done; });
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

void OrderedPool::reportDone() {
    for (;;) {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            if (slots_.empty() || !slots_.front().done) {
                return;
            }
        }
        reportOldest();
    }
}

void OrderedPool::add(std::function<void()> work, std::function<void()> report,
                      std::size_t weight) {
    if (threads_.empty()) {
        work();
        report();
        return;
    }
    for (;;) {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            if (slots_.empty() || (slots_.size() < window_ && held_ + weight <= weightLimit_)) {
                Slot slot;
                slot.work = std::move(work);
                slot.report = std::move(report);
                slot.weight = weight;
                slots_.push_back(std::move(slot));
                held_ += weight;
                break;
            }
        }
        reportOldest();
    }
    workAdded_.notify_one();
    reportDone();
}

void OrderedPool::addHere(const std::function<void()> &work, const std::function<void()> &report) {
    finish();
    work();
    report();
}

void OrderedPool::finish() {
    for (;;) {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            if (slots_.empty()) {
                return;
            }
        }
        reportOldest();
    }
}

} // namespace sealsum
