#include "crc_combine.h"

#include <array>
#include <atomic>

#if !defined(CRC_NO_CLMUL) && (defined(__x86_64__) || defined(__i386__))
#define CRC_COMBINE_CLMUL 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define CRC_COMBINE_CLMUL 0
#endif

namespace checksum {
namespace {

// Registers are reflected: bit 31 holds the coefficient of x^0, bit 0 that of
// x^31. A shift right is a multiplication by x.
constexpr std::uint32_t reflectedPoly = 0xEDB88320U;
constexpr std::uint32_t one = 0x80000000U;

constexpr std::uint32_t multiplyPortable(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = one; bit != 0; bit >>= 1) {
        if ((a & bit) != 0) {
            product ^= b;
        }
        b = (b & 1U) != 0 ? (b >> 1) ^ reflectedPoly : b >> 1;
    }
    return product;
}

// powers[k] = x^(8 * 2^k) mod P: one entry per bit of a 64-bit byte count.
using PowerTable = std::array<std::uint32_t, 64>;

constexpr PowerTable makePowers() {
    PowerTable powers{};
    powers[0] = one >> 8;
    for (std::size_t k = 1; k < powers.size(); ++k) {
        powers[k] = multiplyPortable(powers[k - 1], powers[k - 1]);
    }
    return powers;
}

constexpr PowerTable powers = makePowers();

// x^32 mod P is the polynomial without its top term: 0xEDB88320 reflected.
static_assert(powers[0] == 0x00800000U && powers[2] == reflectedPoly &&
                  multiplyPortable(one >> 31, one >> 1) == reflectedPoly,
              "x^8 and x^32 in reflected form");
static_assert(multiplyPortable(one, 0x12345678U) == 0x12345678U, "1 is the identity");

using MultiplyFn = std::uint32_t (*)(std::uint32_t, std::uint32_t);

std::uint32_t multiplyTable(std::uint32_t a, std::uint32_t b) { return multiplyPortable(a, b); }

#if CRC_COMBINE_CLMUL

#define CRC_COMBINE_TARGET __attribute__((target("pclmul,sse2")))
// 32-bit Windows callers keep the stack only 4-byte aligned.
#if defined(__i386__)
#define CRC_COMBINE_ENTRY CRC_COMBINE_TARGET __attribute__((force_align_arg_pointer))
#else
#define CRC_COMBINE_ENTRY CRC_COMBINE_TARGET
#endif

// Barrett reduction constants in reflected 33-bit form: P itself and the
// quotient x^64 / P.
constexpr std::uint32_t barrettPolyLow = 0xDB710641U;     // 0x1DB710641
constexpr std::uint32_t barrettQuotientLow = 0xF7011641U; // 0x1F7011641

// The product of two reflected 32-bit values has 63 bits, x^62 at bit 0; one
// shift left makes it a 64-bit reflected value whose low half is the part from
// x^32 up, which Barrett's two products bring back below x^32.
CRC_COMBINE_ENTRY std::uint32_t multiplyCarryless(std::uint32_t a, std::uint32_t b) {
    const __m128i mask32 = _mm_setr_epi32(-1, 0, 0, 0);
    const __m128i constants = _mm_setr_epi32(static_cast<int>(barrettPolyLow), 1,
                                             static_cast<int>(barrettQuotientLow), 1);
    const __m128i product =
        _mm_slli_epi64(_mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(a)),
                                            _mm_cvtsi32_si128(static_cast<int>(b)), 0x00),
                       1);
    const __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(product, mask32), constants, 0x10);
    const __m128i multiple = _mm_clmulepi64_si128(_mm_and_si128(quotient, mask32), constants, 0x00);
    return static_cast<std::uint32_t>(
        _mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(product, multiple), 4)));
}

bool askCpuForCarryless() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_PCLMUL) != 0 &&
           (edx & bit_SSE2) != 0;
}

// 0 until asked, then 1 (no) or 2 (yes): cpuid traps under a hypervisor, so
// the CPU is asked once per process.
std::atomic<int> carrylessKnown{0};

bool carrylessAvailable() {
    int known = carrylessKnown.load(std::memory_order_relaxed);
    if (known == 0) {
        known = askCpuForCarryless() ? 2 : 1;
        carrylessKnown.store(known, std::memory_order_relaxed);
    }
    return known == 2;
}

#else

bool carrylessAvailable() { return false; }

#endif

// Empty until the first call asks the CPU. Threads that make their first
// calls together each ask and store the same pointer.
std::atomic<MultiplyFn> multiply{nullptr};

MultiplyFn currentMultiply() {
    MultiplyFn chosen = multiply.load(std::memory_order_relaxed);
    if (chosen == nullptr) {
#if CRC_COMBINE_CLMUL
        chosen = carrylessAvailable() ? multiplyCarryless : multiplyTable;
#else
        chosen = multiplyTable;
#endif
        multiply.store(chosen, std::memory_order_relaxed);
    }
    return chosen;
}

} // namespace

std::uint32_t crcFoldZeros(std::uint32_t reg, std::uint64_t count) {
    const MultiplyFn times = currentMultiply();
    for (std::size_t k = 0; count != 0; ++k, count >>= 1) {
        if ((count & 1U) != 0) {
            reg = times(reg, powers[k]);
        }
    }
    return reg;
}

std::uint32_t crcCombine(std::uint32_t regA, std::uint32_t regB, std::uint64_t countB) {
    return crcFoldZeros(regA, countB) ^ regB;
}

bool crcCombineKernelAvailable(CrcCombineKernel kernel) {
    return kernel == CrcCombineKernel::portable || carrylessAvailable();
}

bool crcCombineUseKernel(CrcCombineKernel kernel) {
    if (!crcCombineKernelAvailable(kernel)) {
        return false;
    }
#if CRC_COMBINE_CLMUL
    if (kernel == CrcCombineKernel::carryless) {
        multiply.store(multiplyCarryless, std::memory_order_relaxed);
        return true;
    }
#endif
    multiply.store(multiplyTable, std::memory_order_relaxed);
    return true;
}

} // namespace checksum
