// Kernel choice: the one CPU probe of the library. Nothing here runs before
// the first call: the active fold and multiply start as constant pointers to
// stubs that ask the CPU, store the kernel it picked and hand the call on.
// Racing first calls all store the same pointers, so none of them needs a
// lock.
#include "crc_fast.h"

#include "crc_kernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if CRC_HAVE_CLMUL
#include <cpuid.h>
#endif
#if CRC_HAVE_PMULL && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace checksum {
namespace {

using detail::MultiplyFunction;

struct KernelInfo {
    const char *name;
    CrcFoldFunction fold; // nullptr where it is not built
    MultiplyFunction multiply;
    CrcFoldFunction loopOnly;
};

// Each kernel's entry points; a kernel not built here has none.
template <CrcKernel> struct Entry {
    static constexpr CrcFoldFunction fold = nullptr;
    static constexpr MultiplyFunction multiply = nullptr;
    static constexpr CrcFoldFunction loopOnly = nullptr;
};

template <> struct Entry<CrcKernel::portable> {
    static constexpr CrcFoldFunction fold = detail::foldPortable;
    static constexpr MultiplyFunction multiply = detail::multiplyPortable;
    static constexpr CrcFoldFunction loopOnly = nullptr;
};

#if CRC_HAVE_CLMUL
template <> struct Entry<CrcKernel::pclmul128> {
    static constexpr CrcFoldFunction fold = detail::foldPclmul128;
    static constexpr MultiplyFunction multiply = detail::multiplyCarryless;
    static constexpr CrcFoldFunction loopOnly = detail::loopPclmul128;
};

template <> struct Entry<CrcKernel::vpclmul256> {
    static constexpr CrcFoldFunction fold = detail::foldVpclmul256;
    static constexpr MultiplyFunction multiply = detail::multiplyCarryless;
    static constexpr CrcFoldFunction loopOnly = detail::loopVpclmul256;
};

template <> struct Entry<CrcKernel::vpclmul512> {
    static constexpr CrcFoldFunction fold = detail::foldVpclmul512;
    static constexpr MultiplyFunction multiply = detail::multiplyCarryless;
    static constexpr CrcFoldFunction loopOnly = detail::loopVpclmul512;
};
#endif

#if CRC_HAVE_PMULL
template <> struct Entry<CrcKernel::pmull> {
    static constexpr CrcFoldFunction fold = detail::foldPmull;
    static constexpr MultiplyFunction multiply = detail::multiplyPmull;
    static constexpr CrcFoldFunction loopOnly = detail::loopPmull;
};

template <> struct Entry<CrcKernel::pmull_eor3> {
    static constexpr CrcFoldFunction fold = detail::foldPmullEor3;
    static constexpr MultiplyFunction multiply = detail::multiplyPmull;
    static constexpr CrcFoldFunction loopOnly = detail::loopPmullEor3;
};
#endif

// In the list's order, with the list's names.
constexpr KernelInfo kernels[crcKernelCount] = {
#define CRC_KERNEL(name)                                                                           \
    {#name, Entry<CrcKernel::name>::fold, Entry<CrcKernel::name>::multiply,                        \
     Entry<CrcKernel::name>::loopOnly},
#include "crc_kernel_list.h"
#undef CRC_KERNEL
};

static_assert(static_cast<int>(CrcKernel::portable) == 0,
              "the portable kernel, which always runs, comes first");

constexpr unsigned bitOf(CrcKernel kernel) { return 1U << static_cast<int>(kernel); }

#if CRC_HAVE_CLMUL

std::uint64_t enabledRegisterState() {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return std::uint64_t{high} << 32 | low;
}

struct CpuFacts {
    unsigned kernels = 0; // bit k: kernel k runs here
    bool wide512Pays = false;
};

// Vendors whose CPUs with AVX-512 and VPCLMULQDQ keep enough of their clock
// on 512-bit code for the doubled width to pay (see crc_fast.h).
bool wide512Pays(unsigned maxLeaf, unsigned vendorB, unsigned vendorC, unsigned vendorD) {
    constexpr unsigned intel[3] = {0x756E6547, 0x49656E69, 0x6C65746E}; // "GenuineIntel"
    constexpr unsigned amd[3] = {0x68747541, 0x69746E65, 0x444D4163};   // "AuthenticAMD"
    constexpr unsigned hygon[3] = {0x6F677948, 0x656E6975, 0x6E65476E}; // "HygonGenuine"
    const auto is = [&](const unsigned(&v)[3]) {
        return vendorB == v[0] && vendorD == v[1] && vendorC == v[2];
    };
    if (is(intel)) {
        return true;
    }
    if ((!is(amd) && !is(hygon)) || maxLeaf < 1) {
        return false;
    }
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    const unsigned family = ((eax >> 8) & 0xF) + ((eax >> 8 & 0xF) == 0xF ? (eax >> 20) & 0xFF : 0);
    return family >= 0x19;
}

// Which kernels this CPU runs. The wide ones also need the operating system
// to save their registers, which XCR0 tells.
CpuFacts probeCpu() {
    CpuFacts facts;
    unsigned maxLeaf = 0;
    unsigned vendorB = 0;
    unsigned vendorC = 0;
    unsigned vendorD = 0;
    if (__get_cpuid(0, &maxLeaf, &vendorB, &vendorC, &vendorD) == 0) {
        return facts;
    }
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return facts;
    }
    constexpr unsigned pclmul = 1U << 1;
    constexpr unsigned ssse3 = 1U << 9;
    constexpr unsigned sse41 = 1U << 19;
    constexpr unsigned osxsave = 1U << 27;
    constexpr unsigned avx = 1U << 28;
    constexpr unsigned sse2 = 1U << 26;
    if ((ecx & (pclmul | ssse3 | sse41)) != (pclmul | ssse3 | sse41) || (edx & sse2) == 0) {
        return facts;
    }
    facts.kernels |= bitOf(CrcKernel::pclmul128);
    if ((ecx & (osxsave | avx)) != (osxsave | avx)) {
        return facts;
    }
    const std::uint64_t state = enabledRegisterState();
    constexpr std::uint64_t ymmState = 0x6;  // SSE and AVX state
    constexpr std::uint64_t zmmState = 0xE0; // opmask and both halves of the ZMM file
    if ((state & ymmState) != ymmState || __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return facts;
    }
    constexpr unsigned avx2 = 1U << 5;        // EBX
    constexpr unsigned avx512f = 1U << 16;    // EBX
    constexpr unsigned avx512bw = 1U << 30;   // EBX
    constexpr unsigned vpclmulqdq = 1U << 10; // ECX
    if ((ebx & avx2) == 0 || (ecx & vpclmulqdq) == 0) {
        return facts;
    }
    facts.kernels |= bitOf(CrcKernel::vpclmul256);
    if ((ebx & (avx512f | avx512bw)) == (avx512f | avx512bw) && (state & zmmState) == zmmState) {
        facts.kernels |= bitOf(CrcKernel::vpclmul512);
        facts.wide512Pays = wide512Pays(maxLeaf, vendorB, vendorC, vendorD);
    }
    return facts;
}

#else

struct CpuFacts {
    unsigned kernels = 0;
    bool wide512Pays = false;
};

#if CRC_HAVE_PMULL && defined(__linux__)
// Linux reports the ARM extensions in the auxiliary vector; PMULL comes with
// AdvSIMD, EOR3 with SHA3.
CpuFacts probeCpu() {
    CpuFacts facts;
    const unsigned long hwcap = getauxval(AT_HWCAP);
    if ((hwcap & HWCAP_ASIMD) != 0 && (hwcap & HWCAP_PMULL) != 0) {
        facts.kernels |= bitOf(CrcKernel::pmull);
        if ((hwcap & HWCAP_SHA3) != 0) {
            facts.kernels |= bitOf(CrcKernel::pmull_eor3);
        }
    }
    return facts;
}
#else
// No probe for this target (or operating system): the portable kernel.
CpuFacts probeCpu() { return {}; }
#endif

#endif

// Bit k: kernel k runs here; bit 31: 512-bit code pays. Zero until the CPU
// has been asked, since the portable kernel always runs: cpuid traps under a
// hypervisor, so it is asked once per process.
constexpr unsigned paysBit = 1U << 31;
std::atomic<unsigned> cpuSet{0};

unsigned cpuFacts() {
    unsigned set = cpuSet.load(std::memory_order_relaxed);
    if (set == 0) {
        const CpuFacts facts = probeCpu();
        set = facts.kernels | bitOf(CrcKernel::portable) | (facts.wide512Pays ? paysBit : 0U);
        cpuSet.store(set, std::memory_order_relaxed);
    }
    return set;
}

bool isValid(CrcKernel kernel) {
    const int index = static_cast<int>(kernel);
    return index >= 0 && index < crcKernelCount;
}

const KernelInfo &infoOf(CrcKernel kernel) { return kernels[static_cast<int>(kernel)]; }

// The variable's kernel where it names one this CPU runs, else the best.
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
    return crcBestKernel();
}

std::uint32_t firstFold(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t firstMultiply(std::uint32_t a, std::uint32_t b);

} // namespace

std::atomic<CrcFoldFunction> detail::activeFold{&firstFold};
std::atomic<MultiplyFunction> detail::activeMultiply{&firstMultiply};

namespace {

using detail::activeFold;
using detail::activeMultiply;

// Fills both pointers unless crcForceKernel got there first.
void settle() {
    if (activeFold.load(std::memory_order_acquire) != &firstFold &&
        activeMultiply.load(std::memory_order_acquire) != &firstMultiply) {
        return;
    }
    const KernelInfo &chosen = infoOf(automaticChoice());
    CrcFoldFunction fold = &firstFold;
    activeFold.compare_exchange_strong(fold, chosen.fold, std::memory_order_acq_rel);
    MultiplyFunction multiply = &firstMultiply;
    activeMultiply.compare_exchange_strong(multiply, chosen.multiply, std::memory_order_acq_rel);
}

std::uint32_t firstFold(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    settle();
    return activeFold.load(std::memory_order_acquire)(reg, data, count);
}

std::uint32_t firstMultiply(std::uint32_t a, std::uint32_t b) {
    settle();
    return activeMultiply.load(std::memory_order_acquire)(a, b);
}

} // namespace

const char *crcKernelName(CrcKernel kernel) {
    return isValid(kernel) ? infoOf(kernel).name : nullptr;
}

bool crcKernelAvailable(CrcKernel kernel) {
    return isValid(kernel) && infoOf(kernel).fold != nullptr && (cpuFacts() & bitOf(kernel)) != 0;
}

CrcKernel crcBestKernel() {
    const bool pays = (cpuFacts() & paysBit) != 0;
    for (int index = crcKernelCount - 1; index > 0; --index) {
        const auto kernel = static_cast<CrcKernel>(index);
        if (crcKernelAvailable(kernel) && (kernel != CrcKernel::vpclmul512 || pays)) {
            return kernel;
        }
    }
    return CrcKernel::portable;
}

CrcKernel crcActiveKernel() {
    settle();
    const CrcFoldFunction current = activeFold.load(std::memory_order_acquire);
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
    activeFold.store(infoOf(kernel).fold, std::memory_order_release);
    activeMultiply.store(infoOf(kernel).multiply, std::memory_order_release);
    return true;
}

CrcFoldFunction crcKernelFold(CrcKernel kernel) {
    return crcKernelAvailable(kernel) ? infoOf(kernel).fold : nullptr;
}

CrcFoldFunction crcKernelLoopOnly(CrcKernel kernel) {
    return crcKernelAvailable(kernel) ? infoOf(kernel).loopOnly : nullptr;
}

} // namespace checksum
