/*
 * Draws the progress line from a thread of its own, reading a counter that it shares with the
 * fold. The constructor starts that thread only if a line may be needed; the thread draws at once,
 * then about every 250 ms, until the destructor stops it, joins it and erases the line.
 */
#include "progress.h"

#include "sealsum_message.h"

#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace sealsum {
namespace {

constexpr std::uint64_t progressThreshold = std::uint64_t{1} << 30;

std::string humanBytes(double bytes) {
    const char *const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    std::size_t unit = 0;
    // The second test keeps unit inside the table: 1536 becomes 1.5 KiB, while 2048 PiB stays as
    // it is.
    while (bytes >= 1024 && unit + 1 < sizeof units / sizeof units[0]) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

std::string clockTime(double seconds) {
    // Rounded to the nearest second: 59.6 gives 1:00 and 3725 gives 1:02:05.
    const auto total = static_cast<unsigned long long>(seconds + 0.5);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", total / 60, total % 60);
    }
    return text;
}

} // namespace

ProgressDisplay::ProgressDisplay(ProgressMode mode, const std::string &name, std::uint64_t size)
    : size_(size) {
    if (mode == ProgressMode::never || isatty(STDERR_FILENO) == 0) {
        return;
    }
    forced_ = mode == ProgressMode::always || size > progressThreshold;
    // A known size within the threshold needs no thread. With size 0 the thread starts, and draw()
    // holds back until enough is done.
    if (!forced_ && size != 0) {
        return;
    }
    // Escaped before it is cut, so that the width counts what is shown.
    name_ = displayName(name);
    if (name_.size() > 40) {
        name_ = "..." + name_.substr(name_.size() - 37);
    }
    start_ = Clock::now();
    try {
        // Started last, because run() reads name_ and start_ without waiting for the constructor.
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        // No thread to spare (under an address-space limit): no display.
    }
}

ProgressDisplay::~ProgressDisplay() {
    if (!thread_.joinable()) {
        return;
    }
    {
        // Without the lock, the flag could change between the thread's test and its wait, and the
        // wake-up would be lost.
        const std::lock_guard<std::mutex> lock(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    if (shown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

void ProgressDisplay::run() {
    std::unique_lock<std::mutex> lock(lock_);
    draw();
    while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) {
        draw();
    }
}

void ProgressDisplay::draw() {
    const std::uint64_t done = progress_.done.load(std::memory_order_relaxed);
    if (!forced_ && done <= progressThreshold) {
        return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    std::string line = "\r" + name_ + "  " + humanBytes(static_cast<double>(done));
    if (size_ != 0) {
        line += " of " + humanBytes(static_cast<double>(size_));
    }
    if (seconds > 0.1 && done != 0) {
        const double rate = static_cast<double>(done) / seconds;
        line += "  " + humanBytes(rate) + "/s";
        // Also keeps the unsigned subtraction from wrapping when size_ is 0 or already passed.
        if (size_ > done) {
            line += "  " + clockTime(static_cast<double>(size_ - done) / rate) + " left";
        }
    }
    line += "\033[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    shown_ = true;
}

} // namespace sealsum
