// The lines of a --check list, read from a descriptor into one buffer that
// grows to hold the longest line: a line takes about its own size in memory,
// and one that memory cannot hold is skipped and reported, never fatal.
#ifndef SEALSUM_LIST_H
#define SEALSUM_LIST_H

#include <cstddef>
#include <string_view>

namespace sealsum {

class ListReader {
  public:
    enum class Result {
        line,   // line() holds the next line
        unheld, // the next line did not fit in memory and has been skipped
        end,
        error, // the list could not be read; error() says why
    };

    // The buffer holds at most bufferLimit bytes when nonzero (a test's
    // stand-in for a memory limit), else as much as the system gives.
    explicit ListReader(int fd, std::size_t bufferLimit = 0);
    ~ListReader();
    ListReader(const ListReader &) = delete;
    ListReader &operator=(const ListReader &) = delete;

    // Moves on to the next line.
    Result next();
    // The line without its line feed, until the next call of next().
    std::string_view line() const { return line_; }
    int error() const { return error_; }

  private:
    bool grow();

    int fd_;
    std::size_t limit_;
    char *buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t start_ = 0; // the first byte not yet handed out
    std::size_t end_ = 0;   // the end of what has been read
    bool ended_ = false;
    int error_ = 0;
    std::string_view line_;
};

} // namespace sealsum

#endif
