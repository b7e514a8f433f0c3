// sealsum's progress line: one line on standard error, redrawn a few times a
// second while an input is folded and erased when it is done, so that results
// on the same terminal stay clean. Only ever drawn on a terminal.
#ifndef SEALSUM_PROGRESS_H
#define SEALSUM_PROGRESS_H

#include "sealsum_core.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace sealsum {

enum class ProgressMode { automatic, always, never };

class ProgressDisplay {
  public:
    // size 0 is an input of unknown size; it shows up once it has passed the
    // threshold for automatic display.
    ProgressDisplay(ProgressMode mode, const std::string &name, std::uint64_t size);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay &) = delete;
    ProgressDisplay &operator=(const ProgressDisplay &) = delete;

    // The counter for the fold, or null when nothing is shown.
    Progress *counter() { return thread_.joinable() ? &progress_ : nullptr; }

  private:
    using Clock = std::chrono::steady_clock;

    void run();
    void draw();

    std::string name_;
    std::uint64_t size_;
    bool forced_ = false;
    bool shown_ = false;
    bool stopping_ = false;
    Clock::time_point start_;
    Progress progress_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::thread thread_;
};

} // namespace sealsum

#endif
