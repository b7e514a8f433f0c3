// The dispatcher over the kernel table. Nothing here runs before the first
// call: the active folds and multiply start as constant pointers to stubs that
// ask the CPU, store the kernel it picked and hand the call on. Racing first
// calls all store the same pointers, so none of them needs a lock.
#include "crc_fast.h"

#include "crc_cpu.h"
#include "crc_kernel_table.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace checksum {
namespace {

using detail::MultiplyFunction;
using detail::rowOf;

// The enumeration's underlying type is int, so a cast can produce any value, negative ones
// included. rowOf indexes the table unchecked, so values from callers pass through here first.
bool isValid(CrcKernel kernel) {
    const int index = static_cast<int>(kernel);
    return index >= 0 && index < crcKernelCount;
}

// The variable's kernel where it names one this CPU runs, else the best.
CrcKernel automaticChoice() {
    const std::optional<CrcKernel> wanted = crcKernelNamed(std::getenv("CRC_FAST_KERNEL"));
    return wanted && crcKernelAvailable(*wanted) ? *wanted : crcBestKernel();
}

std::uint32_t firstFold(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t firstStandardFold(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t firstMultiply(std::uint32_t a, std::uint32_t b);

} // namespace

// Constant initialisation precedes every dynamic initialiser, so a static constructor in another
// file that folds data already finds the stub, not a null pointer.
std::atomic<CrcFoldFunction> detail::activeFold{&firstFold};
std::atomic<MultiplyFunction> detail::activeMultiply{&firstMultiply};
std::atomic<CrcFoldFunction> detail::activeStandardFold{&firstStandardFold};

namespace {

using detail::activeFold;
using detail::activeMultiply;
using detail::activeStandardFold;

// Fills the three pointers unless crcForceKernel got there first.
void settle() {
    // All three are tested because crcForceKernel stores them one at a time: a replaced fold does
    // not prove that the multiply has been replaced.
    if (activeFold.load(std::memory_order_acquire) != &firstFold &&
        activeStandardFold.load(std::memory_order_acquire) != &firstStandardFold &&
        activeMultiply.load(std::memory_order_acquire) != &firstMultiply) {
        return;
    }
    const detail::KernelRow &chosen = rowOf(automaticChoice());
    // Each exchange succeeds only while the stub is still in place, so a kernel forced since the
    // test above stays. A failed exchange overwrites its expected value, hence a separate local
    // for each pointer.
    CrcFoldFunction fold = &firstFold;
    activeFold.compare_exchange_strong(fold, chosen.fold, std::memory_order_acq_rel);
    CrcFoldFunction standardFold = &firstStandardFold;
    activeStandardFold.compare_exchange_strong(standardFold, chosen.standardFold,
                                               std::memory_order_acq_rel);
    MultiplyFunction multiply = &firstMultiply;
    activeMultiply.compare_exchange_strong(multiply, chosen.multiply, std::memory_order_acq_rel);
}

std::uint32_t firstFold(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    settle();
    // Reloading, rather than calling the chosen row, lets a forced kernel win. Nothing stores a
    // stub again, so this cannot recurse.
    return activeFold.load(std::memory_order_acquire)(reg, data, count);
}

std::uint32_t firstStandardFold(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    settle();
    return activeStandardFold.load(std::memory_order_acquire)(reg, data, count);
}

// crcFoldZeros loads the pointer once per call, so a first call may come here repeatedly: a count
// of 12 has two bits set and multiplies twice through this stub. The second time settle returns
// early.
std::uint32_t firstMultiply(std::uint32_t a, std::uint32_t b) {
    settle();
    return activeMultiply.load(std::memory_order_acquire)(a, b);
}

} // namespace

const char *crcKernelName(CrcKernel kernel) {
    return isValid(kernel) ? rowOf(kernel).name : nullptr;
}

// The match is exact and case-sensitive: "pmull" is found, "PMULL" is not.
std::optional<CrcKernel> crcKernelNamed(const char *name) {
    if (name != nullptr) {
        for (const detail::KernelRow &row : detail::kernelTable) {
            if (std::strcmp(name, row.name) == 0) {
                return row.kernel;
            }
        }
    }
    return std::nullopt;
}

bool crcKernelAvailable(CrcKernel kernel) {
    // The range test must come first, since runsOn reads the kernel's row.
    return isValid(kernel) && detail::runsOn(kernel, cpuFeatures());
}

// Neither CRC_FAST_KERNEL nor a forced kernel affects this answer.
CrcKernel crcBestKernel() { return detail::selectKernel(cpuFeatures()); }

CrcKernel crcActiveKernel() {
    // Without this the pointer could still be the stub, which matches no row. Rows that are not
    // built hold null and cannot match either.
    settle();
    const CrcFoldFunction current = activeFold.load(std::memory_order_acquire);
    for (const detail::KernelRow &row : detail::kernelTable) {
        if (row.fold == current) {
            return row.kernel;
        }
    }
    return CrcKernel::portable;
}

bool crcForceKernel(CrcKernel kernel) {
    // Checked before any store, so a refusal leaves all three pointers as they were and an
    // unsupported instruction set is never installed.
    if (!crcKernelAvailable(kernel)) {
        return false;
    }
    activeFold.store(rowOf(kernel).fold, std::memory_order_release);
    activeStandardFold.store(rowOf(kernel).standardFold, std::memory_order_release);
    activeMultiply.store(rowOf(kernel).multiply, std::memory_order_release);
    return true;
}

CrcFoldFunction crcKernelFold(CrcKernel kernel) {
    return crcKernelAvailable(kernel) ? rowOf(kernel).fold : nullptr;
}

CrcFoldFunction crcKernelStandardFold(CrcKernel kernel) {
    return crcKernelAvailable(kernel) ? rowOf(kernel).standardFold : nullptr;
}

CrcFoldFunction crcKernelLoopOnly(CrcKernel kernel) {
    // Null has two causes here: the kernel is unavailable, or it is the portable one, whose row
    // has no loop entries.
    return crcKernelAvailable(kernel) ? rowOf(kernel).loopOnly : nullptr;
}

CrcFoldFunction crcKernelPlainLoop(CrcKernel kernel) {
    return crcKernelAvailable(kernel) ? rowOf(kernel).plainLoop : nullptr;
}

} // namespace checksum
