// Kernel choice. Nothing here runs before the first call: the active kernel
// starts as a constant pointer to a stub that asks the CPU, stores the
// kernel it picked and hands the call on. Racing first calls all store the
// same pointer, so none of them needs a lock.
#include "crc_fast.h"

#include "crc_kernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if CRC_HAVE_CLMUL
#include <cpuid.h>
#endif

namespace checksum {
namespace {

using detail::FoldKernel;

struct KernelInfo {
    const char *name;
    FoldKernel fold; // nullptr where it is not built
};

constexpr KernelInfo kernels[crcKernelCount] = {
    {"portable", detail::foldPortable},
#if CRC_HAVE_CLMUL
    {"pclmul128", detail::foldPclmul128},
    {"vpclmul256", detail::foldVpclmul256},
    {"vpclmul512", detail::foldVpclmul512},
#else
    {"pclmul128", nullptr},
    {"vpclmul256", nullptr},
    {"vpclmul512", nullptr},
#endif
};

constexpr unsigned bitOf(CrcKernel kernel) { return 1U << static_cast<int>(kernel); }

#if CRC_HAVE_CLMUL

std::uint64_t enabledRegisterState() {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return std::uint64_t{high} << 32 | low;
}

// Which carry-less kernels this CPU runs. The wide ones also need the
// operating system to save their registers, which XCR0 tells.
unsigned probeCpu() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return 0;
    }
    constexpr unsigned pclmul = 1U << 1;
    constexpr unsigned ssse3 = 1U << 9;
    constexpr unsigned sse41 = 1U << 19;
    constexpr unsigned osxsave = 1U << 27;
    constexpr unsigned avx = 1U << 28;
    constexpr unsigned sse2 = 1U << 26;
    unsigned found = 0;
    if ((ecx & (pclmul | ssse3 | sse41)) != (pclmul | ssse3 | sse41) || (edx & sse2) == 0) {
        return found;
    }
    found |= bitOf(CrcKernel::pclmul128);
    if ((ecx & (osxsave | avx)) != (osxsave | avx)) {
        return found;
    }
    const std::uint64_t state = enabledRegisterState();
    constexpr std::uint64_t ymmState = 0x6;  // SSE and AVX state
    constexpr std::uint64_t zmmState = 0xE0; // opmask and both halves of the ZMM file
    if ((state & ymmState) != ymmState || __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return found;
    }
    constexpr unsigned avx2 = 1U << 5;        // EBX
    constexpr unsigned avx512f = 1U << 16;    // EBX
    constexpr unsigned avx512bw = 1U << 30;   // EBX
    constexpr unsigned vpclmulqdq = 1U << 10; // ECX
    if ((ebx & avx2) == 0 || (ecx & vpclmulqdq) == 0) {
        return found;
    }
    found |= bitOf(CrcKernel::vpclmul256);
    if ((ebx & (avx512f | avx512bw)) == (avx512f | avx512bw) && (state & zmmState) == zmmState) {
        found |= bitOf(CrcKernel::vpclmul512);
    }
    return found;
}

#else

unsigned probeCpu() { return 0; }

#endif

// Bit k: kernel k runs here. Zero until the CPU has been asked.
std::atomic<unsigned> availableSet{0};

unsigned availableKernels() {
    unsigned set = availableSet.load(std::memory_order_relaxed);
    if (set == 0) {
        set = probeCpu() | bitOf(CrcKernel::portable);
        availableSet.store(set, std::memory_order_relaxed);
    }
    return set;
}

bool isValid(CrcKernel kernel) {
    const int index = static_cast<int>(kernel);
    return index >= 0 && index < crcKernelCount;
}

CrcKernel widestAvailable() {
    const unsigned set = availableKernels();
    for (int index = crcKernelCount - 1; index > 0; --index) {
        if ((set & (1U << index)) != 0) {
            return static_cast<CrcKernel>(index);
        }
    }
    return CrcKernel::portable;
}

// The variable's kernel where it names one this CPU runs, else the widest.
CrcKernel automaticChoice() {
    const char *wanted = std::getenv("CRC_FAST_KERNEL");
    if (wanted != nullptr) {
        for (int index = 0; index < crcKernelCount; ++index) {
            const auto kernel = static_cast<CrcKernel>(index);
            if (std::strcmp(wanted, kernels[index].name) == 0 && crcKernelAvailable(kernel)) {
                return kernel;
            }
        }
    }
    return widestAvailable();
}

std::uint32_t firstFold(std::uint32_t reg, const std::uint8_t *data, std::size_t count);

} // namespace

std::atomic<CrcFoldFunction> detail::activeFold{&firstFold};

namespace {

using detail::activeFold;

// Fills activeFold unless crcForceKernel got there first; returns what it holds.
FoldKernel settle() {
    FoldKernel current = activeFold.load(std::memory_order_acquire);
    if (current == &firstFold) {
        const FoldKernel chosen = kernels[static_cast<int>(automaticChoice())].fold;
        if (activeFold.compare_exchange_strong(current, chosen, std::memory_order_acq_rel)) {
            current = chosen;
        }
    }
    return current;
}

std::uint32_t firstFold(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    return settle()(reg, data, count);
}

} // namespace

const char *crcKernelName(CrcKernel kernel) {
    return isValid(kernel) ? kernels[static_cast<int>(kernel)].name : nullptr;
}

bool crcKernelAvailable(CrcKernel kernel) {
    return isValid(kernel) && kernels[static_cast<int>(kernel)].fold != nullptr &&
           (availableKernels() & bitOf(kernel)) != 0;
}

CrcKernel crcBestKernel() { return widestAvailable(); }

CrcKernel crcActiveKernel() {
    const FoldKernel current = settle();
    for (int index = 0; index < crcKernelCount; ++index) {
        if (kernels[index].fold == current) {
            return static_cast<CrcKernel>(index);
        }
    }
    return CrcKernel::portable;
}

bool crcForceKernel(CrcKernel kernel) {
    if (!crcKernelAvailable(kernel)) {
        return false;
    }
    activeFold.store(kernels[static_cast<int>(kernel)].fold, std::memory_order_release);
    return true;
}

CrcFoldFunction crcKernelFold(CrcKernel kernel) {
    return crcKernelAvailable(kernel) ? kernels[static_cast<int>(kernel)].fold : nullptr;
}

} // namespace checksum
