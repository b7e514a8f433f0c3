// Fast untraced word-order CRC-32 for tools and C++ callers; no plug-in links
// it. Every path returns exactly the register the per-byte fold returns for
// the same arguments: count is any multiple of four (beyond 4 GiB too), data
// needs no particular alignment, and a fold may be continued from the
// register it returns at any multiple of four.
//
// The kernel is chosen on the first call of crcFoldWordOrderFast or
// crcCombine, from what the CPU reports, and kept for the life of the
// process; crcCombine multiplies with the chosen kernel's instruction set
// (the carry-less product for every carry-less kernel). The choice:
//   - vpclmul512 where the CPU has VPCLMULQDQ, AVX-512 F and BW, the operating
//     system saves the 512-bit registers, and the vendor is AMD or Hygon
//     (family 19h on, "Zen 4" and later, which run 512-bit instructions at
//     their full clock; measured fastest on Zen 4) or Intel (every Intel CPU
//     with both is an Ice Lake or later, whose clock drops for 512-bit code
//     by far less than the factor of two the width gains);
//   - else vpclmul256 where it has VPCLMULQDQ and AVX2 (and, with AVX-512
//     from another vendor, whose clock behaviour nobody here has measured);
//   - else pclmul128 where it has PCLMULQDQ, SSSE3 and SSE4.1;
//   - on 64-bit ARM under Linux, pmull_eor3 where the auxiliary vector
//     (getauxval(AT_HWCAP)) reports PMULL and SHA3, else pmull where it
//     reports PMULL;
//   - else portable.
// Two ways to force a kernel:
//   - the environment variable CRC_FAST_KERNEL, read once on that first call,
//     set to a kernel's name (crc_kernel_list.h: "portable", "pclmul128",
//     "vpclmul256", "vpclmul512", "pmull", "pmull_eor3"); a name this CPU
//     cannot run, or an unknown one, is ignored and the automatic choice
//     stands;
//   - crcForceKernel(), at any time, which wins over the variable.
// crcActiveKernel() says which kernel runs.
#ifndef CHECKSUM_CRC_FAST_H
#define CHECKSUM_CRC_FAST_H

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace checksum {

// A fold: the register after count bytes of data, from reg.
using CrcFoldFunction = std::uint32_t (*)(std::uint32_t reg, const std::uint8_t *data,
                                          std::size_t count);

namespace detail {
// The kernel crcFoldWordOrderFast runs: constant-initialised to a stub that
// chooses the kernel, stores it here and runs it.
extern std::atomic<CrcFoldFunction> activeFold;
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

// The kernels, from crc_kernel_list.h:
//   portable    slicing-by-16 over words built from their bytes; every target
//   pclmul128   PCLMULQDQ on 128-bit registers (x86, SSSE3 and SSE4.1)
//   vpclmul256  VPCLMULQDQ on 256-bit registers (AVX2)
//   vpclmul512  VPCLMULQDQ on 512-bit registers (AVX-512 F and BW)
//   pmull       PMULL and PMULL2 on 128-bit NEON registers (64-bit ARM)
//   pmull_eor3  the same, each step's sum by one EOR3 (the SHA3 extension)
enum class CrcKernel : int {
#define CRC_KERNEL(name) name,
#include "crc_kernel_list.h"
#undef CRC_KERNEL
};

constexpr int crcKernelCount = 0
#define CRC_KERNEL(name) +1
#include "crc_kernel_list.h"
#undef CRC_KERNEL
    ;

// The kernel's name as CRC_FAST_KERNEL spells it; nullptr for a value outside
// the enumeration.
const char *crcKernelName(CrcKernel kernel);

// True when the kernel is built into this library and this CPU (and its
// operating system, for the wide registers) can run it. The portable kernel
// is always available.
bool crcKernelAvailable(CrcKernel kernel);

// The kernel the automatic choice takes (see above).
CrcKernel crcBestKernel();

// The kernel crcFoldWordOrderFast and crcCombine run, choosing it now if no
// call has yet.
CrcKernel crcActiveKernel();

// Makes crcFoldWordOrderFast and crcCombine run the given kernel from now on.
// Returns false, and changes nothing, when that kernel is not available.
bool crcForceKernel(CrcKernel kernel);

// The kernel itself, with the dispatcher's arguments and result, for tests
// and benchmarks; nullptr where it is not available.
CrcFoldFunction crcKernelFold(CrcKernel kernel);

// For the benchmark: the carry-less kernel's main loop alone, over the whole
// strides of the buffer, with no start, join or reduction, so its result is
// no CRC. It is what no fold of that width can beat on this CPU. nullptr for
// the portable kernel and where the kernel is not available.
CrcFoldFunction crcKernelLoopOnly(CrcKernel kernel);

} // namespace checksum

#endif
