// What sealsum does to one input, apart from its command line: folding a
// file or stream in word order or as the standard CRC-32 (a regular file in
// mapped pieces on several threads, joined in order) and making sure a
// regular file held still while it was read.
#ifndef SEALSUM_CORE_H
#define SEALSUM_CORE_H

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace sealsum {

// Why an input has no checksum.
enum class Fault {
    read,    // it could not be opened or read
    length,  // word order without a pad byte: its length is not a multiple of four
    changed, // it changed while it was being read
};

// An input that has no checksum. what() is the reason, shown after its name.
class InputError : public std::runtime_error {
  public:
    InputError(Fault fault, const std::string &message)
        : std::runtime_error(message), fault_(fault) {}
    Fault fault() const { return fault_; }

  private:
    Fault fault_;
};

// The system would not map a piece of the file (no address space left, or a
// file system that cannot); foldInput reads such a file as a stream instead.
class MapRefused : public InputError {
  public:
    using InputError::InputError;
};

// Bytes folded so far, for a progress display; the folds add to it.
struct Progress {
    std::atomic<std::uint64_t> done{0};
};

// Which CRC-32 a fold computes; both share the reflected register, its
// start and its final inversion.
enum class Algorithm {
    word,  // groups of four bytes, last byte first, as sealfold folds them
    crc32, // bytes in memory order: zlib's crc32, gzip's and PNG's
};

struct FoldPlan {
    unsigned threads = 1;
    // Bytes per mapped piece, rounded up to whole pages; 0 lets
    // choosePieceSize decide. Each thread maps one piece at a time, so the
    // mapped memory stays below threads * pieceSize.
    std::uint64_t pieceSize = 0;
    // Called with each piece's number once it is folded, on the thread that
    // folded it (and after each read of a stream): a seam for tests that
    // change the file while it is read. Empty in the tool.
    std::function<void(std::uint64_t piece)> afterPiece;
    Algorithm algorithm = Algorithm::word;
    // For the word order: the byte that fills a last group of fewer than
    // four bytes, as if the file were padded to the next multiple of four.
    // Without it such a length has no sum.
    std::optional<std::uint8_t> pad;
    // Regular files up to this many bytes are read through the stream
    // buffer instead of mapped: mapping and unmapping a small file costs
    // more than copying it, and on many threads each unmapping interrupts
    // the others. 0 maps every regular file.
    std::uint64_t readUpTo = 0;
};

// The message for a length the word order cannot fold without a pad byte.
std::string lengthMessage(std::uint64_t length);

// Pieces large enough that mapping them costs little, small enough that
// every thread gets about two of them. A file of one piece stays on one
// thread, so anything up to 4 MiB is folded on the calling thread.
std::uint64_t choosePieceSize(std::uint64_t size, unsigned threads);

// What fstat says of a regular file that changes when its contents do.
struct FileState {
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};
};

// How an open input will be read.
struct InputShape {
    bool mappable = false; // a regular file with a known, nonzero size
    bool regular = false;  // a regular file: checked for changes after the fold
    FileState state;       // as found before the fold, when regular
    std::uint64_t start = 0;
    std::uint64_t size = 0; // 0 when unknown
};

// Throws InputError for a directory or a descriptor that cannot be queried.
InputShape inspectInput(int fd);

// True when foldInput would fold the input in more than one mapped piece,
// and so on more than one thread when the plan has them.
bool foldSplits(const InputShape &shape, const FoldPlan &plan);

// The register after folding the whole input from init. Regular files are
// mapped piece by piece; anything else, and a file the system will not map,
// is read to its end through one page-aligned buffer. A regular file whose
// size, modification or change time differs after the fold from what
// inspectInput found has no sum: it changed while being read. Throws
// InputError on that, on a read error, or (word order without a pad byte)
// on a length that is not a multiple of four.
std::uint32_t foldInput(int fd, const InputShape &shape, std::uint32_t init, const FoldPlan &plan,
                        Progress *progress);

// size bytes of a regular file from offset start, as foldInput maps them.
// A size beyond the file's end is reported as a read error; a piece the
// system will not map, as MapRefused.
std::uint32_t foldMapped(int fd, std::uint64_t start, std::uint64_t size, std::uint32_t init,
                         const FoldPlan &plan, Progress *progress);

// Everything fd yields until its end, through an aligned buffer.
// plan.afterPiece runs after each read; its threads and piece size are unused.
std::uint32_t foldStream(int fd, std::uint32_t init, const FoldPlan &plan, Progress *progress);

} // namespace sealsum

#endif
