// What sealsum does to one input, apart from its command line: folding a
// file or stream in word order (a regular file in mapped pieces on several
// threads, joined in order), and reading its own output format back.
#ifndef SEALSUM_CORE_H
#define SEALSUM_CORE_H

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace sealsum {

// An input that has no checksum. what() is the reason, shown after its name.
class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Bytes folded so far, for a progress display; the folds add to it.
struct Progress {
    std::atomic<std::uint64_t> done{0};
};

struct FoldPlan {
    unsigned threads = 1;
    // Bytes per mapped piece, rounded up to whole pages; 0 lets
    // choosePieceSize decide. Each thread maps one piece at a time, so the
    // mapped memory stays below threads * pieceSize.
    std::uint64_t pieceSize = 0;
};

// Pieces large enough that mapping them costs little, small enough that
// every thread gets about two of them. A file of one piece stays on one
// thread, so anything up to 4 MiB is folded on the calling thread.
std::uint64_t choosePieceSize(std::uint64_t size, unsigned threads);

// How an open input will be read.
struct InputShape {
    bool mappable = false; // a regular file with a known, nonzero size
    std::uint64_t start = 0;
    std::uint64_t size = 0; // 0 when unknown
};

// Throws InputError for a directory or a descriptor that cannot be queried.
InputShape inspectInput(int fd);

// The register after folding the whole input from init. Regular files are
// mapped piece by piece; anything else, and a file the system will not map,
// is read to its end through one page-aligned buffer. Throws InputError on a
// read error or a length that is not a multiple of four.
std::uint32_t foldInput(int fd, const InputShape &shape, std::uint32_t init, const FoldPlan &plan,
                        Progress *progress);

// size bytes of a regular file from offset start, as foldInput maps them.
// A size beyond the file's end is reported as a read error.
std::uint32_t foldMapped(int fd, std::uint64_t start, std::uint64_t size, std::uint32_t init,
                         const FoldPlan &plan, Progress *progress);

// Everything fd yields until its end, through an aligned buffer.
std::uint32_t foldStream(int fd, std::uint32_t init, Progress *progress);

// One line of sealsum's output, "89abcdef  89 ab cd ef  NAME", without its
// line break: false unless the value, its four bytes (which must agree) and a
// nonempty name are all there.
bool parseSumLine(const std::string &line, std::uint32_t &value, std::string &name);

// The line parseSumLine reads, with its line break.
std::string formatSumLine(std::uint32_t value, const std::string &name);

} // namespace sealsum

#endif
