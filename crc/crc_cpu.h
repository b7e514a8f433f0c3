// What the CPU and its operating system offer the fast library's kernels,
// asked once per process (cpuid traps under a hypervisor; on ARM, Linux's
// auxiliary vector tells).
#ifndef CHECKSUM_CRC_CPU_H
#define CHECKSUM_CRC_CPU_H

namespace checksum {

enum class CpuVendor { other, intel, amd, hygon };

// Every flag is false where the CPU lacks the instruction set, where this
// library is built without carry-less kernels, and on other architectures.
struct CpuFeatures {
    CpuVendor vendor = CpuVendor::other;
    unsigned family = 0; // with the extended family added, as vendors number them
    unsigned model = 0;  // with the extended model added
    bool sse2 = false;
    bool pclmul = false;
    bool ssse3 = false;
    bool sse41 = false;
    bool avx2 = false;
    bool vpclmulqdq = false;
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512vbmi2 = false;
    bool osSavesYmm = false; // XCR0 has the SSE and AVX state
    bool osSavesZmm = false; // XCR0 has the opmask and both halves of the ZMM file
    // 64-bit ARM, from the Linux auxiliary vector (getauxval(AT_HWCAP)).
    bool asimd = false;
    bool pmull = false; // PMULL and PMULL2 on 64-bit lanes
    bool sha3 = false;  // with it EOR3
};

// This CPU's features, probed on the first call and kept.
const CpuFeatures &cpuFeatures();

// A fresh probe, for the cached one above and for tests.
CpuFeatures probeCpu();

} // namespace checksum

#endif
