// The kernel table's policy on made-up CPUs, and the CPU probe against the
// compiler's own feature test.
#include "crc_cpu.h"
#include "crc_kernel_table.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using checksum::CpuFeatures;
using checksum::CpuVendor;
using checksum::CrcKernel;
using checksum::detail::runsOn;
using checksum::detail::selectKernel;

// Feeds made-up CPU descriptions to selectKernel and checks which kernel comes back, with runsOn
// confirming that the CPU has what the pick needs. cpuOf turns a vendor, a family and a Level into
// the feature flags for the x86 cases, while the ARM cases set their three flags directly. Further
// tests check that the rows of kernelTable build on one another, and that probeCpu, run on the
// real machine, agrees with the compiler's builtins. The policy tests depend on which kernels were
// built, not on the CPU they run on.
enum class Level { none, sse, avx2, avx512, avx512vbmi2, avx512NoOsZmm };

// The levels are cumulative: each stage adds its flags to those before it and returns early once
// the requested level is reached. Flags not reached keep the defaults of CpuFeatures, which the
// cases rely on being false.
CpuFeatures cpuOf(CpuVendor vendor, unsigned family, Level level) {
    CpuFeatures cpu;
    cpu.vendor = vendor;
    cpu.family = family;
    if (level == Level::none) {
        return cpu;
    }
    cpu.sse2 = cpu.pclmul = cpu.ssse3 = cpu.sse41 = true;
    if (level == Level::sse) {
        return cpu;
    }
    cpu.osSavesYmm = cpu.avx2 = cpu.vpclmulqdq = true;
    if (level == Level::avx2) {
        return cpu;
    }
    cpu.avx512f = cpu.avx512bw = true;
    // Here the CPU has AVX-512 but the operating system may not save its registers. With
    // avx512NoOsZmm, avx512f and avx512bw stay true and only osSavesZmm is false, so the case
    // tests that one flag.
    cpu.osSavesZmm = level != Level::avx512NoOsZmm;
    cpu.avx512vbmi2 = level == Level::avx512vbmi2;
    return cpu;
}

// Only where the carry-less kernels are built; the portable-only build picks
// portable everywhere, which the dispatcher's tests check.
TEST(KernelPolicy, ChoosesByVendorFamilyAndFeatures) {
    // The macro is read in an ordinary if, so it must expand to a value in every build, and the
    // body below must compile even where the test is skipped.
    if (!CRC_HAVE_CLMUL) {
        GTEST_SKIP() << "built without carry-less kernels: NOT TESTED";
    }
    struct Case {
        const char *what;
        CpuFeatures cpu;
        CrcKernel expected;
    };
    // Neighbouring rows change one input to show what decides. With AVX-512, AMD family 0x1A gets
    // the zen5 kernel with or without VBMI2, yet 0x1B falls back to vpclmul512 and so does Hygon
    // 0x1A. For Intel it is VBMI2 that separates vpclmul512x from vpclmul512.
    const Case cases[] = {
        {"nothing", cpuOf(CpuVendor::intel, 6, Level::none), CrcKernel::portable},
        {"PCLMULQDQ only", cpuOf(CpuVendor::amd, 0x17, Level::sse), CrcKernel::pclmul128},
        {"Zen 3", cpuOf(CpuVendor::amd, 0x19, Level::avx2), CrcKernel::vpclmul256},
        {"Zen 4", cpuOf(CpuVendor::amd, 0x19, Level::avx512vbmi2), CrcKernel::vpclmul512},
        {"Zen 5", cpuOf(CpuVendor::amd, 0x1A, Level::avx512vbmi2), CrcKernel::vpclmul512zen5},
        {"Zen 5 without VBMI2", cpuOf(CpuVendor::amd, 0x1A, Level::avx512),
         CrcKernel::vpclmul512zen5},
        {"AMD after 1Ah (unmeasured)", cpuOf(CpuVendor::amd, 0x1B, Level::avx512vbmi2),
         CrcKernel::vpclmul512},
        {"Zen 5 without AVX-512", cpuOf(CpuVendor::amd, 0x1A, Level::avx2), CrcKernel::vpclmul256},
        {"Hygon 1Ah", cpuOf(CpuVendor::hygon, 0x1A, Level::avx512), CrcKernel::vpclmul512},
        {"AMD before 19h with AVX-512", cpuOf(CpuVendor::amd, 0x17, Level::avx512),
         CrcKernel::vpclmul256},
        {"Hygon 19h", cpuOf(CpuVendor::hygon, 0x19, Level::avx512), CrcKernel::vpclmul512},
        {"Intel without VBMI2", cpuOf(CpuVendor::intel, 6, Level::avx512), CrcKernel::vpclmul512},
        {"Intel with VBMI2", cpuOf(CpuVendor::intel, 6, Level::avx512vbmi2),
         CrcKernel::vpclmul512x},
        {"another vendor", cpuOf(CpuVendor::other, 0x19, Level::avx512vbmi2),
         CrcKernel::vpclmul256},
        {"ZMM state not saved", cpuOf(CpuVendor::intel, 6, Level::avx512NoOsZmm),
         CrcKernel::vpclmul256},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(static_cast<int>(selectKernel(c.cpu)), static_cast<int>(c.expected)) << c.what;
        // Checked apart from the expected value: a wrong expectation that matched a wrong policy
        // would still fail here if the CPU lacked a need of the kernel.
        EXPECT_TRUE(runsOn(selectKernel(c.cpu), c.cpu)) << c.what;
    }
}

// On 64-bit ARM: PMULL, then EOR3 where SHA3 comes with it.
TEST(KernelPolicy, ChoosesOnArmByItsExtensions) {
    if (!CRC_HAVE_PMULL) {
        GTEST_SKIP() << "built without the ARM carry-less kernels: NOT TESTED";
    }
    struct Case {
        const char *what;
        bool asimd, pmull, sha3;
        CrcKernel expected;
    };
    // SHA3 counts only on top of PMULL, and PMULL only on top of AdvSIMD, so lacking either of
    // those gives portable whatever else is set.
    const Case cases[] = {
        {"no crypto extension", true, false, false, CrcKernel::portable},
        {"SHA3 without PMULL", true, false, true, CrcKernel::portable},
        {"PMULL without AdvSIMD", false, true, true, CrcKernel::portable},
        {"PMULL (Cortex-A72)", true, true, false, CrcKernel::pmull},
        {"PMULL and SHA3 (Neoverse V1)", true, true, true, CrcKernel::pmull_eor3},
    };
    for (const Case &c : cases) {
        // A fresh object for each case keeps flags from carrying over; vendor and family stay at
        // their defaults.
        CpuFeatures cpu;
        cpu.asimd = c.asimd;
        cpu.pmull = c.pmull;
        cpu.sha3 = c.sha3;
        EXPECT_EQ(static_cast<int>(selectKernel(cpu)), static_cast<int>(c.expected)) << c.what;
        EXPECT_TRUE(runsOn(selectKernel(cpu), cpu)) << c.what;
    }
}

// Within an architecture each row needs what the row before it needs, so a
// CPU that runs a kernel runs every narrower one of its architecture; a row
// that shares no need with the one before starts the next architecture.
TEST(KernelPolicy, EachRowNeedsWhatTheEarlierOnesNeed) {
    using checksum::detail::kernelTable;
    int architectures = 0;
    for (int index = 1; index < checksum::detail::kernelCount; ++index) {
        int shared = 0;
        int needed = 0;
        // Null entries are unused slots. Skipping them keeps two empty slots from counting as a
        // shared need.
        for (const auto earlier : kernelTable[index - 1].needs) {
            if (earlier == nullptr) {
                continue;
            }
            ++needed;
            for (const auto later : kernelTable[index].needs) {
                shared += later == earlier ? 1 : 0;
            }
        }
        // A predecessor without needs also gives zero, so the first row after such a kernel starts
        // an architecture.
        if (shared == 0) {
            ++architectures;
            continue;
        }
        // If the earlier row has four needs and this one repeats three, shared is 3 against 4 and
        // the row fails.
        EXPECT_EQ(shared, needed) << kernelTable[index].name << " lacks a need of "
                                  << kernelTable[index - 1].name;
    }
    // A row that dropped all its predecessor's needs would pass the loop as a new architecture;
    // the total would then be 3 and fail here.
    EXPECT_EQ(architectures, 2) << "x86 and ARM, each after the portable kernel or the other";
}

#if CRC_HAVE_CLMUL && defined(__GNUC__)
// The compiler's runtime reports a wide set only where the operating system
// saves its registers too.
TEST(CpuProbe, AgreesWithTheCompilersFeatureTest) {
    const CpuFeatures cpu = checksum::probeCpu();
    __builtin_cpu_init();
    EXPECT_EQ(cpu.sse2, __builtin_cpu_supports("sse2") != 0);
    EXPECT_EQ(cpu.pclmul, __builtin_cpu_supports("pclmul") != 0);
    EXPECT_EQ(cpu.ssse3, __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ(cpu.sse41, __builtin_cpu_supports("sse4.1") != 0);
    // The probe keeps the CPU's flag and the operating system's support apart, so both are
    // combined before comparing with the builtin.
    EXPECT_EQ(cpu.avx2 && cpu.osSavesYmm, __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(cpu.avx512f && cpu.osSavesZmm, __builtin_cpu_supports("avx512f") != 0);
    EXPECT_EQ(cpu.avx512bw && cpu.osSavesZmm, __builtin_cpu_supports("avx512bw") != 0);
    EXPECT_EQ(cpu.avx512vbmi2 && cpu.osSavesZmm, __builtin_cpu_supports("avx512vbmi2") != 0);
    EXPECT_EQ(cpu.vendor == CpuVendor::intel, __builtin_cpu_is("intel") != 0);
    EXPECT_EQ(cpu.vendor == CpuVendor::amd, __builtin_cpu_is("amd") != 0);
    const CpuFeatures &cached = checksum::cpuFeatures();
    // Equal addresses show that repeated calls return the same object.
    EXPECT_EQ(&cached, &checksum::cpuFeatures());
    EXPECT_EQ(cached.avx512vbmi2, cpu.avx512vbmi2);
    std::printf("vendor %d family %#x model %#x\n", static_cast<int>(cpu.vendor), cpu.family,
                cpu.model);
}
#endif

} // namespace
