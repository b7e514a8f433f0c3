// The one table of the fast library's kernels: each kernel's name, the CPU
// features it needs, its folds (the word order and the standard CRC-32), its
// main loop alone (with and without the byte reversal) and its multiply; and
// the policy that picks one. The dispatcher (crc_fast.cpp), the tests and
// CMake (which reads the names in quotes below, for one ctest entry per
// kernel and for the benchmark) all read it. Adding a kernel: its enumerator
// and row here, its CRC_DECLARE_KERNEL in crc_entries.h, its operations
// header, its entry file and its flags in CMakeLists.txt.
#ifndef CHECKSUM_CRC_KERNEL_TABLE_H
#define CHECKSUM_CRC_KERNEL_TABLE_H

#include "crc_cpu.h"
#include "crc_entries.h"

namespace checksum {

// The kernels, in the table's order.
enum class CrcKernel : int {
    portable,
    pclmul128,
    vpclmul256,
    vpclmul512,
    vpclmul512zen5,
    vpclmul512x,
    pmull,
    pmull_eor3,
};

namespace detail {

// A row's entries where its architecture's kernels are built, else null.
#if CRC_HAVE_CLMUL
#define CRC_X86(entry) entry
#else
#define CRC_X86(entry) nullptr
#endif
#if CRC_HAVE_PMULL
#define CRC_ARM(entry) entry
#else
#define CRC_ARM(entry) nullptr
#endif
// The four entries CRC_DECLARE_KERNEL declares, in a row's order.
#define CRC_ENTRIES(built, Name)                                                                   \
    built(fold##Name), built(foldStandard##Name), built(loop##Name), built(plainLoop##Name)

using Feature = bool CpuFeatures::*;

struct KernelRow {
    CrcKernel kernel;
    const char *name;             // as CRC_FAST_KERNEL spells it
    Feature needs[12];            // all of them; the rest of the array is null
    CrcFoldFunction fold;         // the word order; nullptr where it is not built
    CrcFoldFunction standardFold; // the standard CRC-32
    CrcFoldFunction loopOnly;
    CrcFoldFunction plainLoop; // loopOnly without the byte reversal
    MultiplyFunction multiply;
};

using F = CpuFeatures;

// x86 then ARM, narrowest first within each; each kernel needs what the
// ones before it of its architecture need.
inline constexpr KernelRow kernelTable[] = {
    {CrcKernel::portable,
     "portable",
     {},
     foldPortable,
     foldPortableStandard,
     nullptr,
     nullptr,
     multiplyPortable},
    {CrcKernel::pclmul128,
     "pclmul128",
     {&F::sse2, &F::pclmul, &F::ssse3, &F::sse41},
     CRC_ENTRIES(CRC_X86, Pclmul128),
     CRC_X86(multiplyCarryless)},
    {CrcKernel::vpclmul256,
     "vpclmul256",
     {&F::sse2, &F::pclmul, &F::ssse3, &F::sse41, &F::osSavesYmm, &F::avx2, &F::vpclmulqdq},
     CRC_ENTRIES(CRC_X86, Vpclmul256),
     CRC_X86(multiplyCarryless)},
    {CrcKernel::vpclmul512,
     "vpclmul512",
     {&F::sse2, &F::pclmul, &F::ssse3, &F::sse41, &F::osSavesYmm, &F::avx2, &F::vpclmulqdq,
      &F::osSavesZmm, &F::avx512f, &F::avx512bw},
     CRC_ENTRIES(CRC_X86, Vpclmul512),
     CRC_X86(multiplyCarryless)},
    {CrcKernel::vpclmul512zen5,
     "vpclmul512zen5",
     {&F::sse2, &F::pclmul, &F::ssse3, &F::sse41, &F::osSavesYmm, &F::avx2, &F::vpclmulqdq,
      &F::osSavesZmm, &F::avx512f, &F::avx512bw},
     CRC_ENTRIES(CRC_X86, Vpclmul512zen5),
     CRC_X86(multiplyCarryless)},
    {CrcKernel::vpclmul512x,
     "vpclmul512x",
     {&F::sse2, &F::pclmul, &F::ssse3, &F::sse41, &F::osSavesYmm, &F::avx2, &F::vpclmulqdq,
      &F::osSavesZmm, &F::avx512f, &F::avx512bw, &F::avx512vbmi2},
     CRC_ENTRIES(CRC_X86, Vpclmul512x),
     CRC_X86(multiplyCarryless)},
    {CrcKernel::pmull,
     "pmull",
     {&F::asimd, &F::pmull},
     CRC_ENTRIES(CRC_ARM, Pmull),
     CRC_ARM(multiplyPmull)},
    {CrcKernel::pmull_eor3,
     "pmull_eor3",
     {&F::asimd, &F::pmull, &F::sha3},
     CRC_ENTRIES(CRC_ARM, PmullEor3),
     CRC_ARM(multiplyPmull)},
};

#undef CRC_ENTRIES
#undef CRC_X86
#undef CRC_ARM

inline constexpr int kernelCount = static_cast<int>(sizeof(kernelTable) / sizeof(kernelTable[0]));

constexpr bool tableInOrder() {
    for (int index = 0; index < kernelCount; ++index) {
        if (kernelTable[index].kernel != static_cast<CrcKernel>(index)) {
            return false;
        }
    }
    return kernelTable[0].kernel == CrcKernel::portable;
}
static_assert(tableInOrder(), "rows in the enumeration's order, the portable kernel first");

constexpr const KernelRow &rowOf(CrcKernel kernel) { return kernelTable[static_cast<int>(kernel)]; }

// True when the kernel is built and cpu has everything its row needs.
constexpr bool runsOn(CrcKernel kernel, const CpuFeatures &cpu) {
    const KernelRow &row = rowOf(kernel);
    if (row.fold == nullptr) {
        return false;
    }
    for (const Feature feature : row.needs) {
        if (feature != nullptr && !(cpu.*feature)) {
            return false;
        }
    }
    return true;
}

// The automatic choice for a CPU. 512-bit code pays on Intel (every Intel CPU
// with AVX-512 and VPCLMULQDQ is an Ice Lake or later, whose clock drops for
// it by far less than the doubled width gains) and on AMD and Hygon from
// family 19h (Zen 4 on, at full clock); from another vendor nobody here has
// measured it, so 256 bits. On Intel, whose VPCLMULQDQ shares a port with
// VPSHUFB, the reversal spread over both ports (vpclmul512x); on Zen 4
// VPSHUFB is the faster reversal, so AMD keeps vpclmul512. On Zen 5 (AMD
// family 1Ah), where every reversal ties and the multiplier issues once per 2
// cycles, vpclmul512zen5: four lanes up to 4 KiB and the multiply-free lane
// from 256 KiB. Families after 1Ah are unmeasured and keep vpclmul512. On ARM, EOR3
// saves one instruction per fold step where the CPU has it (unmeasured: no
// ARM machine here).
constexpr CrcKernel selectKernel(const CpuFeatures &cpu) {
    if (runsOn(CrcKernel::pmull_eor3, cpu)) {
        return CrcKernel::pmull_eor3;
    }
    if (runsOn(CrcKernel::pmull, cpu)) {
        return CrcKernel::pmull;
    }
    if (cpu.vendor == CpuVendor::intel && runsOn(CrcKernel::vpclmul512x, cpu)) {
        return CrcKernel::vpclmul512x;
    }
    if (cpu.vendor == CpuVendor::amd && cpu.family == 0x1A &&
        runsOn(CrcKernel::vpclmul512zen5, cpu)) {
        return CrcKernel::vpclmul512zen5;
    }
    const bool wide512Pays =
        cpu.vendor == CpuVendor::intel ||
        ((cpu.vendor == CpuVendor::amd || cpu.vendor == CpuVendor::hygon) && cpu.family >= 0x19);
    if (wide512Pays && runsOn(CrcKernel::vpclmul512, cpu)) {
        return CrcKernel::vpclmul512;
    }
    if (runsOn(CrcKernel::vpclmul256, cpu)) {
        return CrcKernel::vpclmul256;
    }
    if (runsOn(CrcKernel::pclmul128, cpu)) {
        return CrcKernel::pclmul128;
    }
    return CrcKernel::portable;
}

} // namespace detail
} // namespace checksum

#endif
