#include "sealsum_core.h"

#include "crc_combine.h"
#include "crc_fast.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace sealsum {
namespace {

std::string systemError(const char *what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

std::uint64_t pageSize() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uint64_t>(size) : 4096U;
}

// A page that the file no longer backs (it shrank after we measured it) or
// that the device cannot deliver arrives as SIGBUS at the load that touches
// it. The thread folding the piece jumps back out and reports a read error.
thread_local sigjmp_buf *busErrorExit = nullptr;

extern "C" void onBusError(int signal) {
    if (busErrorExit != nullptr) {
        siglongjmp(*busErrorExit, 1);
    }
    // Not ours: die of it as we would have without the handler.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void catchBusErrors() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = onBusError;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, nullptr);
    });
}

// count bytes folded from reg by the plan's algorithm. In word order a last
// group of fewer than four bytes is filled with the pad byte, which the
// callers have made sure there is.
std::uint32_t foldBytes(const FoldPlan &plan, std::uint32_t reg, const std::uint8_t *data,
                        std::size_t count) {
    if (plan.algorithm == Algorithm::crc32) {
        return checksum::crcFoldStandardFast(reg, data, count);
    }
    const std::size_t whole = count & ~std::size_t{3};
    reg = checksum::crcFoldWordOrderFast(reg, data, whole);
    if (whole != count) {
        std::uint8_t group[4];
        std::memset(group, plan.pad.value_or(0), sizeof group);
        std::memcpy(group, data + whole, count - whole);
        reg = checksum::crcFoldWordOrderFast(reg, group, sizeof group);
    }
    return reg;
}

// The bytes that count bytes of input make in the fold: padded to whole
// groups in word order.
std::uint64_t foldedLength(const FoldPlan &plan, std::uint64_t count) {
    return plan.algorithm == Algorithm::word ? (count + 3) & ~std::uint64_t{3} : count;
}

bool foldable(const FoldPlan &plan, std::uint64_t length) {
    return plan.algorithm == Algorithm::crc32 || plan.pad || length % 4 == 0;
}

// Folds mapped bytes; false when a page of them could not be read.
bool foldGuarded(const FoldPlan &plan, std::uint32_t &reg, const std::uint8_t *data,
                 std::size_t count) {
    sigjmp_buf exit;
    if (sigsetjmp(exit, 1) != 0) {
        busErrorExit = nullptr;
        return false;
    }
    busErrorExit = &exit;
    reg = foldBytes(plan, reg, data, count);
    busErrorExit = nullptr;
    return true;
}

constexpr std::uint64_t piecesPerRound = 1024;

const char *const shrankMessage = "read error: the file shrank, or its data could not be read";
const char *const changedMessage = "changed while being read";

class Mapping {
  public:
    // Maps [offset, offset + length) of fd, from the page that holds offset.
    Mapping(int fd, std::uint64_t offset, std::uint64_t length) {
        const std::uint64_t lead = offset % pageSize();
        size_ = static_cast<std::size_t>(length + lead);
        base_ = mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset - lead));
        if (base_ == MAP_FAILED) {
            error_ = errno;
            base_ = nullptr;
            return;
        }
        // No access advice: MADV_SEQUENTIAL measured slower than the kernel's
        // own read-ahead, for cached and uncached files alike.
        data_ = static_cast<const std::uint8_t *>(base_) + lead;
    }
    ~Mapping() {
        if (base_ != nullptr) {
            munmap(base_, size_);
        }
    }
    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;

    const std::uint8_t *data() const { return data_; }
    int error() const { return error_; }

  private:
    void *base_ = nullptr;
    std::size_t size_ = 0;
    const std::uint8_t *data_ = nullptr;
    int error_ = 0;
};

// The pieces of one mapped fold and what the threads found in them.
struct PieceWork {
    int fd;
    std::uint64_t start;
    std::uint64_t size;
    std::uint64_t pieceSize;
    Progress *progress;
    const FoldPlan *plan;
    std::uint64_t firstPiece;             // the number of this round's first piece in the file
    std::vector<std::uint32_t> registers; // each piece's register from zero
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorLock;
    std::string error;
    bool mapRefused = false;

    void fail(const std::string &message, bool refused = false) {
        const std::lock_guard<std::mutex> lock(errorLock);
        if (!failed.exchange(true)) {
            error = message;
            mapRefused = refused;
        }
    }

    // Takes pieces until none is left or one has failed.
    void run() {
        for (;;) {
            const std::size_t index = next.fetch_add(1);
            if (index >= registers.size() || failed.load()) {
                return;
            }
            const std::uint64_t offset = index * pieceSize;
            const std::uint64_t length = std::min(pieceSize, size - offset);
            const Mapping mapping(fd, start + offset, length);
            if (mapping.data() == nullptr) {
                fail(systemError("cannot map", mapping.error()), true);
                return;
            }
            std::uint32_t reg = 0;
            if (!foldGuarded(*plan, reg, mapping.data(), static_cast<std::size_t>(length))) {
                fail(shrankMessage);
                return;
            }
            registers[index] = reg;
            if (progress != nullptr) {
                progress->done.fetch_add(length, std::memory_order_relaxed);
            }
            if (plan->afterPiece) {
                plan->afterPiece(firstPiece + index);
            }
        }
    }
};

InputError lengthError(std::uint64_t length) {
    return InputError(Fault::length, lengthMessage(length));
}

InputError readError(int error) {
    return InputError(Fault::read, systemError("read error", error));
}

FileState stateOf(const struct stat &status) {
    FileState state;
    state.size = status.st_size;
    state.modified = status.st_mtim;
    state.changed = status.st_ctim;
    return state;
}

bool sameTime(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True unless fstat still finds the file as it was before the fold.
bool changedSince(int fd, const FileState &before) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return true;
    }
    const FileState now = stateOf(status);
    return now.size != before.size || !sameTime(now.modified, before.modified) ||
           !sameTime(now.changed, before.changed);
}

struct FreeDeleter {
    void operator()(std::uint8_t *p) const { std::free(p); }
};

constexpr std::size_t streamBufferSize = std::size_t{1} << 20;

// One page-aligned buffer per thread, kept for the thread's life: the kernel
// copies into a misaligned buffer several times more slowly, and a buffer this
// large, allocated per input, would be mapped and unmapped for each one.
std::uint8_t *streamBuffer() {
    thread_local std::unique_ptr<std::uint8_t, FreeDeleter> buffer;
    if (buffer == nullptr) {
        buffer.reset(static_cast<std::uint8_t *>(std::aligned_alloc(pageSize(), streamBufferSize)));
    }
    return buffer.get();
}

} // namespace

std::string lengthMessage(std::uint64_t length) {
    return "length " + std::to_string(length) +
           " bytes is not a multiple of four (--pad=BYTE pads the word order; -a crc32 "
           "sums any length)";
}

InputShape inspectInput(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        throw readError(errno);
    }
    if (S_ISDIR(status.st_mode)) {
        throw readError(EISDIR);
    }
    InputShape shape;
    shape.regular = S_ISREG(status.st_mode);
    shape.state = stateOf(status);
    // Files of size 0 may still have contents (those under /proc do).
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        const off_t position = lseek(fd, 0, SEEK_CUR);
        if (position >= 0 && position < status.st_size) {
            shape.mappable = true;
            shape.start = static_cast<std::uint64_t>(position);
            shape.size = static_cast<std::uint64_t>(status.st_size - position);
        } else if (position == status.st_size) {
            shape.mappable = true; // nothing left to read
        }
    }
    return shape;
}

std::uint64_t choosePieceSize(std::uint64_t size, unsigned threads) {
    constexpr std::uint64_t smallest = std::uint64_t{4} << 20;
    constexpr std::uint64_t largest = std::uint64_t{32} << 20;
    const std::uint64_t share = size / (2 * std::uint64_t{std::max(threads, 1U)});
    const std::uint64_t page = pageSize();
    return std::clamp((share + page - 1) / page * page, smallest, largest);
}

bool foldSplits(const InputShape &shape, const FoldPlan &plan) {
    if (!shape.mappable || shape.size <= plan.readUpTo) {
        return false;
    }
    const std::uint64_t piece =
        plan.pieceSize != 0 ? plan.pieceSize : choosePieceSize(shape.size, plan.threads);
    return shape.size > piece;
}

std::uint32_t foldMapped(int fd, std::uint64_t start, std::uint64_t size, std::uint32_t init,
                         const FoldPlan &plan, Progress *progress) {
    if (!foldable(plan, size)) {
        throw lengthError(size);
    }
    catchBusErrors();
    const std::uint64_t page = pageSize();
    const std::uint64_t piece =
        plan.pieceSize != 0 ? plan.pieceSize : choosePieceSize(size, plan.threads);
    const std::uint64_t pieceSize = std::max<std::uint64_t>(1, (piece + page - 1) / page) * page;

    // A file of any length is taken a bounded number of pieces at a time, so
    // the list of registers waiting to be joined stays small.
    std::uint32_t reg = init;
    for (std::uint64_t done = 0; done < size;) {
        PieceWork work{};
        work.fd = fd;
        work.start = start + done;
        work.size = std::min(size - done, piecesPerRound * pieceSize);
        work.pieceSize = pieceSize;
        work.progress = progress;
        work.plan = &plan;
        work.firstPiece = done / pieceSize;
        work.registers.resize(static_cast<std::size_t>((work.size + pieceSize - 1) / pieceSize));

        const std::size_t helpers =
            std::min<std::size_t>(std::max(plan.threads, 1U), work.registers.size()) - 1;
        std::vector<std::thread> threads;
        threads.reserve(helpers);
        try {
            for (std::size_t i = 0; i < helpers; ++i) {
                threads.emplace_back([&work] { work.run(); });
            }
        } catch (const std::system_error &) {
            // Fewer threads than asked for still sum the file.
        }
        work.run();
        for (auto &thread : threads) {
            thread.join();
        }
        if (work.failed.load()) {
            if (work.mapRefused) {
                throw MapRefused(Fault::read, work.error);
            }
            throw InputError(Fault::read, work.error);
        }
        for (std::size_t i = 0; i < work.registers.size(); ++i) {
            const std::uint64_t length = std::min(pieceSize, work.size - i * pieceSize);
            reg = checksum::crcCombine(reg, work.registers[i], foldedLength(plan, length));
        }
        done += work.size;
    }
    return reg;
}

namespace {

// foldStream, for an input of the given shape when there is one: a regular
// file needs no pipe size, and no read past the size it had. A file that
// grew or shrank since is caught by the check after the fold.
std::uint32_t foldRead(int fd, std::uint32_t init, const FoldPlan &plan, Progress *progress,
                       const InputShape *shape) {
    std::uint8_t *const buffer = streamBuffer();
    constexpr std::size_t bufferSize = streamBufferSize;
    if (buffer == nullptr) {
        throw readError(ENOMEM);
    }
    // A pipe of the default 64 KiB makes the writer and this loop take turns
    // every 64 KiB; at 1 MiB (the unprivileged limit) a pipe from cat ran 1.5
    // times as fast. Other descriptors refuse the call, which is harmless.
    const bool regular = shape != nullptr && shape->regular;
    if (!regular) {
        const int pipeSize = fcntl(fd, F_GETPIPE_SZ);
        if (pipeSize > 0 && static_cast<std::size_t>(pipeSize) < bufferSize) {
            fcntl(fd, F_SETPIPE_SZ, static_cast<int>(bufferSize));
        }
    }
    const std::uint64_t expected = regular && shape->mappable ? shape->size : 0;
    std::uint32_t reg = init;
    std::uint64_t total = 0;
    std::uint64_t reads = 0;
    // A read may end inside a group of four; its first bytes wait here, so
    // that every read still lands at the start of the buffer.
    std::uint8_t group[4];
    std::size_t pending = 0;
    for (;;) {
        if (expected != 0 && total == expected) {
            break;
        }
        const ssize_t got = read(fd, buffer, bufferSize);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw readError(errno);
        }
        if (got == 0) {
            break;
        }
        const std::size_t count = static_cast<std::size_t>(got);
        total += count;
        if (plan.algorithm == Algorithm::crc32) {
            reg = checksum::crcFoldStandardFast(reg, buffer, count);
        } else {
            std::size_t used = 0;
            if (pending != 0) {
                used = std::min(count, 4 - pending);
                std::memcpy(group + pending, buffer, used);
                pending += used;
                if (pending == 4) {
                    reg = checksum::crcFoldWordOrderFast(reg, group, 4);
                    pending = 0;
                }
            }
            if (pending == 0) {
                const std::size_t whole = (count - used) & ~std::size_t{3};
                reg = checksum::crcFoldWordOrderFast(reg, buffer + used, whole);
                pending = count - used - whole;
                std::memcpy(group, buffer + used + whole, pending);
            }
        }
        if (progress != nullptr) {
            progress->done.fetch_add(count, std::memory_order_relaxed);
        }
        if (plan.afterPiece) {
            plan.afterPiece(reads);
        }
        ++reads;
    }
    if (pending != 0) {
        if (!foldable(plan, total)) {
            throw lengthError(total);
        }
        reg = foldBytes(plan, reg, group, pending);
    }
    return reg;
}

} // namespace

std::uint32_t foldStream(int fd, std::uint32_t init, const FoldPlan &plan, Progress *progress) {
    return foldRead(fd, init, plan, progress, nullptr);
}

namespace {

std::uint32_t foldAny(int fd, const InputShape &shape, std::uint32_t init, const FoldPlan &plan,
                      Progress *progress) {
    // A small file is mapped after all when memory holds no read buffer.
    if (shape.mappable && (shape.size > plan.readUpTo || streamBuffer() == nullptr)) {
        try {
            return foldMapped(fd, shape.start, shape.size, init, plan, progress);
        } catch (const MapRefused &) {
            // Read like a pipe instead, from the start: mapping reads
            // nothing, so the offset still stands where the fold began.
            if (progress != nullptr) {
                progress->done.store(0);
            }
        }
    }
    return foldRead(fd, init, plan, progress, &shape);
}

} // namespace

std::uint32_t foldInput(int fd, const InputShape &shape, std::uint32_t init, const FoldPlan &plan,
                        Progress *progress) {
    std::uint32_t reg = 0;
    try {
        reg = foldAny(fd, shape, init, plan, progress);
    } catch (const InputError &) {
        // A file that shrank says more than the missing page it left.
        if (shape.regular && changedSince(fd, shape.state)) {
            throw InputError(Fault::changed, changedMessage);
        }
        throw;
    }
    // The mapping shows whatever the file holds at each moment, and zeros
    // past a new end inside the last page: only an unchanged file has a sum.
    if (shape.regular && changedSince(fd, shape.state)) {
        throw InputError(Fault::changed, changedMessage);
    }
    return reg;
}

} // namespace sealsum
