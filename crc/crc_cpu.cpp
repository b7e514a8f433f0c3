// The one CPU probe of the fast library.
#include "crc_cpu.h"

#include "crc_entries.h"

#if CRC_HAVE_CLMUL
#include <cpuid.h>
#endif
#if CRC_HAVE_PMULL && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#include <cstdint>

namespace checksum {
namespace {

#if CRC_HAVE_CLMUL

constexpr bool bit(unsigned word, unsigned index) { return ((word >> index) & 1U) != 0; }

// XGETBV with ECX zero reads XCR0 and returns it split over EDX:EAX. It faults unless the
// operating system has enabled XSAVE, so probeCpu tests OSXSAVE before calling this.
std::uint64_t enabledRegisterState() {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return std::uint64_t{high} << 32 | low;
}

CpuVendor vendorOf(unsigned ebx, unsigned ecx, unsigned edx) {
    struct Name {
        unsigned ebx, edx, ecx;
        CpuVendor vendor;
    };
    // Leaf 0 spells the vendor in EBX, EDX, ECX order, first letter in the low byte: 0x756E6547 is
    // "Genu". The fields follow that order, the parameters do not.
    constexpr Name names[] = {
        {0x756E6547, 0x49656E69, 0x6C65746E, CpuVendor::intel}, // "GenuineIntel"
        {0x68747541, 0x69746E65, 0x444D4163, CpuVendor::amd},   // "AuthenticAMD"
        {0x6F677948, 0x656E6975, 0x6E65476E, CpuVendor::hygon}, // "HygonGenuine"
    };
    for (const Name &name : names) {
        if (ebx == name.ebx && edx == name.edx && ecx == name.ecx) {
            return name.vendor;
        }
    }
    return CpuVendor::other;
}

#endif

} // namespace

CpuFeatures probeCpu() {
    // Flags start false, so each early return reports just what was established before it.
    CpuFeatures cpu;
#if CRC_HAVE_CLMUL
    unsigned maxLeaf = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(0, &maxLeaf, &ebx, &ecx, &edx) == 0) {
        return cpu;
    }
    cpu.vendor = vendorOf(ebx, ecx, edx);
    unsigned eax = 0;
    if (maxLeaf < 1 || __get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return cpu;
    }
    const unsigned baseFamily = (eax >> 8) & 0xF;
    // The extended family counts only with base 0xF: 0xF plus 0xB gives 0x1A, the family
    // selectKernel tests for AMD.
    cpu.family = baseFamily + (baseFamily == 0xF ? (eax >> 20) & 0xFF : 0);
    // Bits 16 to 19 land in bits 4 to 7: signature 0x906EA gives 0xE | 0x90, model 0x9E.
    cpu.model =
        ((eax >> 4) & 0xF) | (baseFamily == 0x6 || baseFamily == 0xF ? (eax >> 12) & 0xF0 : 0);
    cpu.sse2 = bit(edx, 26);
    cpu.pclmul = bit(ecx, 1);
    cpu.ssse3 = bit(ecx, 9);
    cpu.sse41 = bit(ecx, 19);
    const bool osxsave = bit(ecx, 27);
    const bool avx = bit(ecx, 28);
    // Returning here leaves the wide-register flags false, but pclmul128 can still be chosen from
    // the SSE flags already set.
    if (!osxsave || !avx) {
        return cpu;
    }
    const std::uint64_t state = enabledRegisterState();
    // State 0x7 allows YMM only, 0xE7 allows ZMM too.
    cpu.osSavesYmm = (state & 0x6) == 0x6;
    cpu.osSavesZmm = cpu.osSavesYmm && (state & 0xE0) == 0xE0;
    // Leaf 7 has subleaves, so ECX must go in as zero.
    if (maxLeaf < 7 || __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return cpu;
    }
    cpu.avx2 = bit(ebx, 5);
    cpu.avx512f = bit(ebx, 16);
    cpu.avx512bw = bit(ebx, 30);
    cpu.avx512vbmi2 = bit(ecx, 6);
    cpu.vpclmulqdq = bit(ecx, 10);
#elif CRC_HAVE_PMULL && defined(__linux__)
    // Elsewhere (another system, or no carry-less kernels) nothing is
    // reported: the portable kernel.
    const unsigned long hwcap = getauxval(AT_HWCAP);
    cpu.asimd = (hwcap & HWCAP_ASIMD) != 0;
    cpu.pmull = (hwcap & HWCAP_PMULL) != 0;
    cpu.sha3 = (hwcap & HWCAP_SHA3) != 0;
#endif
    return cpu;
}

const CpuFeatures &cpuFeatures() {
    // A function-local static: thread-safe, and probed only when first asked.
    static const CpuFeatures cpu = probeCpu();
    return cpu;
}

} // namespace checksum
