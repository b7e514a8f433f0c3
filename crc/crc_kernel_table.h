// The one table of the fast library's kernels: each kernel's name, the CPU
// features it needs, its fold, its main loop alone (with and without the
// byte reversal) and its multiply; and the policy that picks one. The
// dispatcher (crc_fast.cpp), the tests and CMake (which reads the names in
// quotes below, for one ctest entry per kernel and for the benchmark) all
// read it. Adding a kernel: its enumerator, declarations and row here, its
// operations header, its entry file and its flags in CMakeLists.txt.
#ifndef CHECKSUM_CRC_KERNEL_TABLE_H
#define CHECKSUM_CRC_KERNEL_TABLE_H

#include "crc_cpu.h"

#include <cstddef>
#include <cstdint>

// The carry-less kernels of the target's architecture, unless the build
// leaves them out (CRC_NO_CLMUL: asked for, or the compiler lacks their
// flags). CRC_HAVE_CLMUL: the x86 ones; CRC_HAVE_PMULL: the 64-bit ARM ones,
// whose loads assume little-endian lanes.
#if !defined(CRC_NO_CLMUL) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define CRC_HAVE_CLMUL 1
#else
#define CRC_HAVE_CLMUL 0
#endif
#if !defined(CRC_NO_CLMUL) && defined(__aarch64__) && defined(__GNUC__) &&                         \
    defined(__ORDER_LITTLE_ENDIAN__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define CRC_HAVE_PMULL 1
#else
#define CRC_HAVE_PMULL 0
#endif

namespace checksum {

// A fold: the register after count bytes of data, from reg.
using CrcFoldFunction = std::uint32_t (*)(std::uint32_t reg, const std::uint8_t *data,
                                          std::size_t count);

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

// The product of two reflected registers modulo P: crcCombine's one step.
using MultiplyFunction = std::uint32_t (*)(std::uint32_t a, std::uint32_t b);

// The entries. Each fold takes the same arguments and returns the same
// register as the per-byte fold; a loop-only entry runs the main loop alone
// (see crcKernelLoopOnly). The carry-less ones may only be called where the
// CPU has what their row needs.
std::uint32_t foldPortable(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t multiplyPortable(std::uint32_t a, std::uint32_t b);
// The standard CRC-32's fold (bytes in memory order, any count).
std::uint32_t foldPortableStandard(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
#if CRC_HAVE_CLMUL
std::uint32_t foldPclmul128(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t loopPclmul128(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t plainLoopPclmul128(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t multiplyCarryless(std::uint32_t a, std::uint32_t b);
std::uint32_t foldVpclmul256(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t loopVpclmul256(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t plainLoopVpclmul256(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t foldVpclmul512(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t loopVpclmul512(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t plainLoopVpclmul512(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t foldVpclmul512zen5(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t loopVpclmul512zen5(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t plainLoopVpclmul512zen5(std::uint32_t reg, const std::uint8_t *data,
                                      std::size_t count);
std::uint32_t foldVpclmul512x(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t loopVpclmul512x(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t plainLoopVpclmul512x(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
#define CRC_CARRYLESS(entry) entry
#else
#define CRC_CARRYLESS(entry) nullptr
#endif
#if CRC_HAVE_PMULL
std::uint32_t foldPmull(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t loopPmull(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t multiplyPmull(std::uint32_t a, std::uint32_t b);
std::uint32_t foldPmullEor3(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
std::uint32_t loopPmullEor3(std::uint32_t reg, const std::uint8_t *data, std::size_t count);
#define CRC_ARM_CARRYLESS(entry) entry
#else
#define CRC_ARM_CARRYLESS(entry) nullptr
#endif

using Feature = bool CpuFeatures::*;

struct KernelRow {
    CrcKernel kernel;
    const char *name;     // as CRC_FAST_KERNEL spells it
    Feature needs[12];    // all of them; the rest of the array is null
    CrcFoldFunction fold; // nullptr where it is not built
    CrcFoldFunction loopOnly;
    CrcFoldFunction plainLoop; // loopOnly without the byte reversal
    MultiplyFunction multiply;
};

using F = CpuFeatures;

// x86 then ARM, narrowest first within each; each kernel needs what the
// ones before it of its architecture need.
inline constexpr KernelRow kernelTable[] = {
    {CrcKernel::portable, "portable", {}, foldPortable, nullptr, nullptr, multiplyPortable},
    {CrcKernel::pclmul128,
     "pclmul128",
     {&F::sse2, &F::pclmul, &F::ssse3, &F::sse41},
     CRC_CARRYLESS(foldPclmul128),
     CRC_CARRYLESS(loopPclmul128),
     CRC_CARRYLESS(plainLoopPclmul128),
     CRC_CARRYLESS(multiplyCarryless)},
    {CrcKernel::vpclmul256,
     "vpclmul256",
     {&F::sse2, &F::pclmul, &F::ssse3, &F::sse41, &F::osSavesYmm, &F::avx2, &F::vpclmulqdq},
     CRC_CARRYLESS(foldVpclmul256),
     CRC_CARRYLESS(loopVpclmul256),
     CRC_CARRYLESS(plainLoopVpclmul256),
     CRC_CARRYLESS(multiplyCarryless)},
    {CrcKernel::vpclmul512,
     "vpclmul512",
     {&F::sse2, &F::pclmul, &F::ssse3, &F::sse41, &F::osSavesYmm, &F::avx2, &F::vpclmulqdq,
      &F::osSavesZmm, &F::avx512f, &F::avx512bw},
     CRC_CARRYLESS(foldVpclmul512),
     CRC_CARRYLESS(loopVpclmul512),
     CRC_CARRYLESS(plainLoopVpclmul512),
     CRC_CARRYLESS(multiplyCarryless)},
    {CrcKernel::vpclmul512zen5,
     "vpclmul512zen5",
     {&F::sse2, &F::pclmul, &F::ssse3, &F::sse41, &F::osSavesYmm, &F::avx2, &F::vpclmulqdq,
      &F::osSavesZmm, &F::avx512f, &F::avx512bw},
     CRC_CARRYLESS(foldVpclmul512zen5),
     CRC_CARRYLESS(loopVpclmul512zen5),
     CRC_CARRYLESS(plainLoopVpclmul512zen5),
     CRC_CARRYLESS(multiplyCarryless)},
    {CrcKernel::vpclmul512x,
     "vpclmul512x",
     {&F::sse2, &F::pclmul, &F::ssse3, &F::sse41, &F::osSavesYmm, &F::avx2, &F::vpclmulqdq,
      &F::osSavesZmm, &F::avx512f, &F::avx512bw, &F::avx512vbmi2},
     CRC_CARRYLESS(foldVpclmul512x),
     CRC_CARRYLESS(loopVpclmul512x),
     CRC_CARRYLESS(plainLoopVpclmul512x),
     CRC_CARRYLESS(multiplyCarryless)},
    {CrcKernel::pmull,
     "pmull",
     {&F::asimd, &F::pmull},
     CRC_ARM_CARRYLESS(foldPmull),
     CRC_ARM_CARRYLESS(loopPmull),
     nullptr,
     CRC_ARM_CARRYLESS(multiplyPmull)},
    {CrcKernel::pmull_eor3,
     "pmull_eor3",
     {&F::asimd, &F::pmull, &F::sha3},
     CRC_ARM_CARRYLESS(foldPmullEor3),
     CRC_ARM_CARRYLESS(loopPmullEor3),
     nullptr,
     CRC_ARM_CARRYLESS(multiplyPmull)},
};

#undef CRC_CARRYLESS
#undef CRC_ARM_CARRYLESS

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
// cycles, vpclmul512zen5: four lanes up to 4 KiB. Families after 1Ah are
// unmeasured and keep vpclmul512. On ARM, EOR3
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
