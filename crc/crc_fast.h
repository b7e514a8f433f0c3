// Fast untraced word-order CRC-32 for tools and C++ callers; no plug-in links
// it. Every path returns exactly the register the per-byte fold returns for
// the same arguments: count is any multiple of four (beyond 4 GiB too), data
// needs no particular alignment, and a fold may be continued from the
// register it returns at any multiple of four.
//
// The kernel is chosen on the first call of crcFoldWordOrderFast,
// crcFoldStandardFast or crcCombine, from what the CPU reports, and kept for
// the life of the process; both folds run the chosen kernel, and crcCombine
// multiplies with its instruction set.
// The kernels and the policy that chooses among them are in
// crc_kernel_table.h (selectKernel). Two ways to force a kernel:
//   - the environment variable CRC_FAST_KERNEL, read once on that first call,
//     set to a kernel's name in that table (crcKernelNamed); a name this CPU
//     cannot run, or an unknown one, is ignored and the automatic choice
//     stands;
//   - crcForceKernel(), at any time, which wins over the variable.
// crcActiveKernel() says which kernel runs.
#ifndef CHECKSUM_CRC_FAST_H
#define CHECKSUM_CRC_FAST_H

#include "crc_kernel_table.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace checksum {

namespace detail {
// The kernel crcFoldWordOrderFast runs: constant-initialised to a stub that
// chooses the kernel, stores it here and runs it.
extern std::atomic<CrcFoldFunction> activeFold;
// The standard CRC-32's fold: the same kernel's, set with activeFold.
extern std::atomic<CrcFoldFunction> activeStandardFold;
// What crcCombine multiplies with: set together with activeFold, by the same
// stub and the same force.
extern std::atomic<MultiplyFunction> activeMultiply;
} // namespace detail

// The fastest kernel this CPU runs. Safe to call from several threads at
// once, the first call included. Inline, so that a call costs what calling
// the kernel itself costs, plus one load.
inline std::uint32_t crcFoldWordOrderFast(std::uint32_t reg, const std::uint8_t *data,
                                          std::size_t count) {
    // Relaxed: a kernel reads only its own constants, so the pointer is all
    // that needs to arrive.
    return detail::activeFold.load(std::memory_order_relaxed)(reg, data, count);
}

// The standard CRC-32 (zip, gzip, PNG, zlib's crc32()): the reflected
// register after count bytes of data taken in memory order, from reg;
// unfinished. Any count, any alignment. crcCombine joins its registers too.
inline std::uint32_t crcFoldStandardFast(std::uint32_t reg, const std::uint8_t *data,
                                         std::size_t count) {
    return detail::activeStandardFold.load(std::memory_order_relaxed)(reg, data, count);
}

constexpr int crcKernelCount = detail::kernelCount;

// The kernel's name as CRC_FAST_KERNEL spells it; nullptr for a value outside
// the enumeration.
const char *crcKernelName(CrcKernel kernel);

// The kernel of that name, whether or not this CPU runs it; nothing for
// nullptr or a name no kernel has.
std::optional<CrcKernel> crcKernelNamed(const char *name);

// True when the kernel is built into this library and this CPU (and its
// operating system, for the wide registers) can run it. The portable kernel
// is always available.
bool crcKernelAvailable(CrcKernel kernel);

// The kernel the automatic choice takes for this CPU (selectKernel).
CrcKernel crcBestKernel();

// The kernel crcFoldWordOrderFast and crcCombine run, choosing it now if no
// call has yet.
CrcKernel crcActiveKernel();

// Makes both folds and crcCombine run the given kernel from now on.
// Returns false, and changes nothing, when that kernel is not available.
bool crcForceKernel(CrcKernel kernel);

// The kernel itself, with the dispatcher's arguments and result, for tests
// and benchmarks; nullptr where it is not available.
CrcFoldFunction crcKernelFold(CrcKernel kernel);

// The same for the kernel's standard CRC-32 fold (crcFoldStandardFast's).
CrcFoldFunction crcKernelStandardFold(CrcKernel kernel);

// For the benchmark: the carry-less kernel's main loop alone, over the whole
// strides of the buffer, with no start, join or reduction, so its result is
// no CRC. It is what no fold of that width can beat on this CPU. nullptr for
// the portable kernel and where the kernel is not available.
CrcFoldFunction crcKernelLoopOnly(CrcKernel kernel);

// For the benchmark: that loop without the byte reversal, as a plain CRC's
// loop would run; what bounds the multiplier's port. Also no CRC.
CrcFoldFunction crcKernelPlainLoop(CrcKernel kernel);

} // namespace checksum

#endif
