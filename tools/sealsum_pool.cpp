#include "sealsum_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace sealsum {
namespace {

// A sleeping worker is woken for a few pieces at once: waking it costs the
// waking thread more than summing a small file costs the worker.
constexpr std::size_t wakeBatch = 4;
// Pieces a worker takes at once when many wait.
constexpr std::size_t maxClaim = 8;
// Times an idle worker looks for work before it sleeps.
constexpr int idleLooks = 64;
// The longest either side sleeps before it looks again. Each wake-up rests on
// a store followed by a load of another variable, on both sides; where a
// load may pass a store (QEMU's aarch64 on an x86 host lost such wake-ups:
// the pool's test hung in 7 of 12 runs), a lost one then costs this much,
// never a hang.
constexpr auto ownerRecheck = std::chrono::milliseconds(1);
constexpr auto workerRecheck = std::chrono::milliseconds(20);

} // namespace

OrderedPool::OrderedPool(unsigned workers, std::size_t window, std::size_t weightLimit)
    : window_(std::max<std::size_t>(window, 1)), weightLimit_(weightLimit),
      ring_(new Slot[std::max<std::size_t>(window, 1)]) {
    if (workers < 2) {
        return;
    }
    spread_ = 2 * std::size_t{workers} + 1;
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
    }
    workAdded_.notify_all();
    for (std::thread &thread : threads_) {
        thread.join();
    }
}

// The pieces are taken and finished through atomics, so that workers busy
// with small files do not queue for a lock: each wake-up costs two switches
// of thread, as much as summing a small file. A worker sleeps only when no
// work waits, and wakes the owner only for the piece the owner waits for.
void OrderedPool::serve() {
    for (;;) {
        std::size_t number = claimed_.load();
        const std::size_t added = added_.load();
        if (stopping_.load()) {
            return;
        }
        if (number < added) {
            const std::size_t count =
                std::clamp<std::size_t>((added - number) / spread_, 1, maxClaim);
            if (!claimed_.compare_exchange_weak(number, number + count)) {
                continue;
            }
            for (std::size_t i = number; i < number + count; ++i) {
                Slot &piece = slot(i);
                try {
                    piece.work();
                } catch (...) {
                    piece.error = std::current_exception();
                }
                piece.done.store(true);
                if (awaited_.load() == i + 1) {
                    const std::lock_guard<std::mutex> guard(lock_);
                    workDone_.notify_one();
                }
            }
            continue;
        }
        // More work usually comes within microseconds: look a few times
        // before going to sleep, which costs the sleeper and its waker more.
        bool more = false;
        for (int look = 0; look < idleLooks && !more; ++look) {
            std::this_thread::yield();
            more = stopping_.load() || claimed_.load() < added_.load();
        }
        if (more) {
            continue;
        }
        std::unique_lock<std::mutex> guard(lock_);
        ++idle_;
        workAdded_.wait_for(guard, workerRecheck,
                            [this] { return stopping_.load() || claimed_.load() < added_.load(); });
        --idle_;
    }
}

void OrderedPool::wakeWorkers(std::size_t count) {
    if (idle_.load() == 0 || added_.load() - claimed_.load() < count) {
        return;
    }
    const std::lock_guard<std::mutex> guard(lock_);
    if (count == 1) {
        workAdded_.notify_all();
    } else {
        workAdded_.notify_one();
    }
}

void OrderedPool::waitFor(std::size_t number) {
    Slot &piece = slot(number);
    if (piece.done.load()) {
        return;
    }
    // Whatever has not started yet must, before this thread sleeps.
    wakeWorkers(1);
    std::unique_lock<std::mutex> guard(lock_);
    awaited_.store(number + 1);
    while (!workDone_.wait_for(guard, ownerRecheck, [&piece] { return piece.done.load(); })) {
    }
    awaited_.store(0);
}

bool OrderedPool::reportDone() {
    bool any = false;
    while (reported_ < added_.load() && slot(reported_).done.load()) {
        Slot &piece = slot(reported_);
        const std::function<void()> report = std::move(piece.report);
        const std::exception_ptr error = std::move(piece.error);
        held_ -= piece.weight;
        piece.work = nullptr;
        piece.report = nullptr;
        piece.error = nullptr;
        piece.done.store(false);
        ++reported_;
        any = true;
        if (error) {
            std::rethrow_exception(error);
        }
        report();
    }
    return any;
}

void OrderedPool::reportThrough(std::size_t number) {
    waitFor(number);
    // Pieces finish out of order: the oldest may still be running.
    waitFor(reported_);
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
        const std::size_t waiting = added_.load() - reported_;
        if (waiting == 0 || (failed && waiting < window_) ||
            (waiting < window_ && held_ + weight <= weightLimit_)) {
            break;
        }
        // Full: wait for half of what waits, so that this thread wakes once
        // for many pieces of work, not once for each.
        try {
            reportThrough(reported_ + (waiting - 1) / 2);
        } catch (...) {
            failed = std::current_exception();
        }
    }
    const std::size_t number = added_.load();
    Slot &piece = slot(number);
    piece.work = std::move(work);
    piece.report = std::move(report);
    piece.weight = weight;
    held_ += weight;
    added_.store(number + 1);
    wakeWorkers(wakeBatch);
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
    while (reported_ < added_.load()) {
        reportThrough(added_.load() - 1);
    }
}

} // namespace sealsum
