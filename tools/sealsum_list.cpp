/*
 * Splits what a descriptor yields into lines inside one buffer, where [start_, end_) holds the
 * bytes read but not yet handed out. Each call searches those bytes first and reads more only when
 * they hold no line feed. A full buffer gets room by sliding the partial line to the front, then
 * by growing, and as a last resort by dropping the line and skipping to its end.
 */
#include "sealsum_list.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sealsum {

ListReader::ListReader(int fd, std::size_t bufferLimit) : fd_(fd), limit_(bufferLimit) {}

ListReader::~ListReader() { std::free(buffer_); }

// Doubles the buffer. realloc moves a large block by remapping its pages, so
// growing copies nothing, and the unused half costs address space only.
bool ListReader::grow() {
    constexpr std::size_t first = std::size_t{64} << 10;
    std::size_t wanted = capacity_ == 0 ? first : 2 * capacity_;
    if (wanted < capacity_) {
        return false;
    }
    if (limit_ != 0 && wanted > limit_) {
        wanted = limit_;
    }
    // With a limit of 100000 the capacity goes 65536, 100000, and the next call ends here.
    if (wanted <= capacity_) {
        return false;
    }
    void *larger = std::realloc(buffer_, wanted);
    // A failed realloc leaves the old block in place, so buffer_ and capacity_ still hold and
    // next() can go on skipping with it.
    if (larger == nullptr) {
        return false;
    }
    buffer_ = static_cast<char *>(larger);
    capacity_ = wanted;
    return true;
}

ListReader::Result ListReader::next() {
    line_ = {};
    if (error_ != 0) {
        return Result::error;
    }
    bool holding = true;          // false once the line is known not to fit
    std::size_t scanned = start_; // no line feed in [start_, scanned)
    for (;;) {
        const void *feed =
            end_ > scanned ? std::memchr(buffer_ + scanned, '\n', end_ - scanned) : nullptr;
        if (feed != nullptr) {
            const auto at = static_cast<std::size_t>(static_cast<const char *>(feed) - buffer_);
            if (!holding) {
                start_ = at + 1;
                return Result::unheld;
            }
            line_ = std::string_view(buffer_ + start_, at - start_);
            start_ = at + 1;
            return Result::line;
        }
        scanned = end_;
        // The last line may lack its line feed: "a\nb" gives "a", "b", then end.
        if (ended_) {
            if (holding && start_ == end_) {
                return Result::end;
            }
            if (holding) {
                line_ = std::string_view(buffer_ + start_, end_ - start_);
            }
            start_ = end_;
            return holding ? Result::line : Result::unheld;
        }
        // Room must be made before reading: a read of zero bytes returns 0, which would pass for
        // the end of the list. The first call also comes through here, with capacity_ 0, to get
        // its buffer.
        if (end_ == capacity_) {
            if (!holding) {
                // The skipped line's bytes are of no use: read over them.
                start_ = scanned = end_ = 0;
            } else if (start_ != 0) {
                std::memmove(buffer_, buffer_ + start_, end_ - start_);
                end_ -= start_;
                scanned = end_;
                start_ = 0;
            } else if (!grow()) {
                if (capacity_ == 0) {
                    error_ = ENOMEM;
                    return Result::error;
                }
                holding = false;
                start_ = scanned = end_ = 0;
            }
        }
        const ssize_t got = read(fd_, buffer_ + end_, capacity_ - end_);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno;
            return Result::error;
        }
        if (got == 0) {
            ended_ = true;
        }
        end_ += static_cast<std::size_t>(got);
    }
}

} // namespace sealsum
