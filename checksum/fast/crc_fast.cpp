#include "crc_fast.h"

#include <array>
#include <cstring>

#if !defined(CRC_NO_CLMUL) && (defined(__x86_64__) || defined(__i386__))
#define CRC_HAVE_CLMUL 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define CRC_HAVE_CLMUL 0
#endif

namespace checksum {
namespace {

// Everything below is built by the compiler: the plug-ins are linked without
// start-up files, so nothing may need a constructor or a first-use fill.

constexpr std::uint32_t reflectedPoly = 0xEDB88320U;

using SliceTables = std::array<std::array<std::uint32_t, 256>, 16>;

// Table k maps a byte to its effect on the register when k zero bytes follow
// it, so sixteen bytes are folded with sixteen independent look-ups.
constexpr SliceTables makeSliceTables() {
    SliceTables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value >> 1) ^ ((value & 1U) != 0 ? reflectedPoly : 0U);
        }
        tables[0][i] = value;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint32_t previous = tables[k - 1][i];
            tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFFU];
        }
    }
    return tables;
}

constexpr SliceTables sliceTables = makeSliceTables();

static_assert(sliceTables[0][1] == 0x77073096U && sliceTables[0][255] == 0x2D02EF8DU,
              "slice table 0 must be the standard CRC-32 table");

// The four memory bytes m0 m1 m2 m3 enter the register as m3 m2 m1 m0, so the
// stream word is the group read most significant byte first.
inline std::uint32_t loadStreamWord(const std::uint8_t *data) {
    std::uint32_t word;
    std::memcpy(&word, data, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = __builtin_bswap32(word);
#endif
    return word;
}

inline std::uint32_t foldStreamWord(std::uint32_t reg, std::uint32_t word) {
    const std::uint32_t c = reg ^ word;
    return sliceTables[3][c & 0xFFU] ^ sliceTables[2][(c >> 8) & 0xFFU] ^
           sliceTables[1][(c >> 16) & 0xFFU] ^ sliceTables[0][c >> 24];
}

#if CRC_HAVE_CLMUL

// Fold constants for the reflected polynomial: (x^n mod P), bit-reflected and
// shifted left once because a carry-less product of two reflected operands
// comes out one bit short.
constexpr std::uint32_t xPowModPoly(unsigned n) {
    std::uint32_t value = 1;
    for (unsigned i = 0; i < n; ++i) {
        value = (value & 0x80000000U) != 0 ? (value << 1) ^ 0x04C11DB7U : value << 1;
    }
    return value;
}

constexpr std::uint32_t reflect32(std::uint32_t value) {
    std::uint32_t result = 0;
    for (int bit = 0; bit < 32; ++bit) {
        result = (result << 1) | ((value >> bit) & 1U);
    }
    return result;
}

constexpr std::uint64_t foldConstant(unsigned n) {
    return std::uint64_t{reflect32(xPowModPoly(n))} << 1;
}

// Eight lanes of 128 bits each fold across 1024 bits, enough independent
// products to keep the multiplier busy; one lane folds across 128.
constexpr std::uint64_t fold8Low = foldConstant(8 * 128 + 32);
constexpr std::uint64_t fold8High = foldConstant(8 * 128 - 32);
constexpr std::uint64_t fold1Low = foldConstant(128 + 32);
constexpr std::uint64_t fold1High = foldConstant(128 - 32);
constexpr std::uint64_t fold64 = foldConstant(64);
// Barrett reduction: the reflected polynomial with its x^32 term, and the
// reflected quotient x^64 / P.
constexpr std::uint64_t barrettPoly = 0x1DB710641U;
constexpr std::uint64_t barrettQuotient = 0x1F7011641U;

static_assert(foldConstant(4 * 128 + 32) == 0x154442BD4U &&
                  foldConstant(4 * 128 - 32) == 0x1C6E41596U,
              "published 512-bit fold constants");
static_assert(fold1Low == 0x1751997D0U && fold1High == 0x0CCAA009EU,
              "published 128-bit fold constants");
static_assert(fold64 == 0x163CD6124U, "published 64-bit fold constant");

// Blocks shorter than this are not worth a cpuid: under a hypervisor it traps
// and can cost as much as the table path takes for a few KiB.
constexpr std::uint32_t clmulMinimum = 4096;

constexpr std::uint32_t laneCount = 8;
constexpr std::uint32_t stride = 16 * laneCount;
// Far enough ahead to cover memory latency on buffers beyond the cache; the
// hardware prefetcher alone leaves the loop waiting there.
constexpr std::uint32_t prefetchDistance = 2048;

#define CRC_CLMUL_TARGET __attribute__((target("pclmul,sse4.1,ssse3")))

// Windows callers guarantee only 4-byte stack alignment on 32-bit x86, while
// spilled vector registers need 16.
#if defined(__i386__)
#define CRC_CLMUL_ENTRY CRC_CLMUL_TARGET __attribute__((force_align_arg_pointer))
#else
#define CRC_CLMUL_ENTRY CRC_CLMUL_TARGET
#endif

// Sixteen memory bytes as a normal CRC-32 stream: each 4-byte group reversed.
CRC_CLMUL_TARGET inline __m128i loadStreamBlock(const std::uint8_t *data, __m128i order) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data)), order);
}

// Carries a 128-bit lane forward over the distance the constants encode.
CRC_CLMUL_TARGET inline __m128i foldLane(__m128i lane, __m128i constants) {
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x00),
                         _mm_clmulepi64_si128(lane, constants, 0x11));
}

// count must be at least stride.
CRC_CLMUL_ENTRY std::uint32_t foldClmulBlocks(std::uint32_t reg, const std::uint8_t *data,
                                              std::uint32_t count) {
    const __m128i order = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m128i k8 =
        _mm_set_epi64x(static_cast<long long>(fold8High), static_cast<long long>(fold8Low));
    const __m128i k1 =
        _mm_set_epi64x(static_cast<long long>(fold1High), static_cast<long long>(fold1Low));

    __m128i lanes[laneCount];
    for (std::uint32_t i = 0; i < laneCount; ++i) {
        lanes[i] = loadStreamBlock(data + 16 * i, order);
    }
    // The register is the remainder so far: it meets the stream's first bytes.
    lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(static_cast<int>(reg)));
    const std::uint8_t *p = data + stride;
    std::uint32_t left = count - stride;

    while (left >= stride) {
        if (left >= prefetchDistance + stride) {
            _mm_prefetch(reinterpret_cast<const char *>(p + prefetchDistance), _MM_HINT_T0);
        }
        for (std::uint32_t i = 0; i < laneCount; ++i) {
            lanes[i] = _mm_xor_si128(foldLane(lanes[i], k8), loadStreamBlock(p + 16 * i, order));
        }
        p += stride;
        left -= stride;
    }

    __m128i x = lanes[0];
    for (std::uint32_t i = 1; i < laneCount; ++i) {
        x = _mm_xor_si128(foldLane(x, k1), lanes[i]);
    }
    while (left >= 16) {
        x = _mm_xor_si128(foldLane(x, k1), loadStreamBlock(p, order));
        p += 16;
        left -= 16;
    }

    // 128 bits to 96 (the low half moved on past 32 appended zero bits), then
    // to 64, then the Barrett reduction to the 32-bit register.
    const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, k1, 0x10));
    const __m128i k64 = _mm_set_epi64x(0, static_cast<long long>(fold64));
    x = _mm_xor_si128(_mm_srli_si128(x, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(x, mask32), k64, 0x00));
    const __m128i barrett = _mm_set_epi64x(static_cast<long long>(barrettQuotient),
                                           static_cast<long long>(barrettPoly));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
    reg = static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));

    // At most twelve bytes remain.
    for (; left != 0; left -= 4, p += 4) {
        reg = foldStreamWord(reg, loadStreamWord(p));
    }
    return reg;
}

#endif

} // namespace

std::uint32_t crcFoldWordOrderSliced(std::uint32_t reg, const std::uint8_t *data,
                                     std::uint32_t count) {
    const auto &t = sliceTables;
    for (; count >= 16; count -= 16, data += 16) {
        const std::uint32_t w1 = loadStreamWord(data + 4);
        const std::uint32_t w2 = loadStreamWord(data + 8);
        const std::uint32_t w3 = loadStreamWord(data + 12);
        // The last twelve bytes do not depend on the register: summing them
        // apart keeps the chain from one block to the next down to four
        // look-ups instead of sixteen in a row.
        const std::uint32_t rest = (t[11][w1 & 0xFFU] ^ t[10][(w1 >> 8) & 0xFFU] ^
                                    t[9][(w1 >> 16) & 0xFFU] ^ t[8][w1 >> 24]) ^
                                   (t[7][w2 & 0xFFU] ^ t[6][(w2 >> 8) & 0xFFU] ^
                                    t[5][(w2 >> 16) & 0xFFU] ^ t[4][w2 >> 24]) ^
                                   (t[3][w3 & 0xFFU] ^ t[2][(w3 >> 8) & 0xFFU] ^
                                    t[1][(w3 >> 16) & 0xFFU] ^ t[0][w3 >> 24]);
        const std::uint32_t c = reg ^ loadStreamWord(data);
        reg = rest ^ (t[15][c & 0xFFU] ^ t[14][(c >> 8) & 0xFFU]) ^
              (t[13][(c >> 16) & 0xFFU] ^ t[12][c >> 24]);
    }
    for (; count >= 4; count -= 4, data += 4) {
        reg = foldStreamWord(reg, loadStreamWord(data));
    }
    return reg;
}

bool crcClmulAvailable() {
#if CRC_HAVE_CLMUL
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    // Leaf 1 exists on every CPU these plug-ins can run on. __get_cpuid would
    // first ask for the highest leaf, a second cpuid that doubles the cost
    // under a hypervisor, where each one traps.
    __cpuid(1, eax, ebx, ecx, edx);
    (void)eax;
    (void)ebx;
    const unsigned needed = bit_PCLMUL | bit_SSSE3 | bit_SSE4_1;
    return (ecx & needed) == needed && (edx & bit_SSE2) != 0;
#else
    return false;
#endif
}

std::uint32_t crcFoldWordOrderClmul(std::uint32_t reg, const std::uint8_t *data,
                                    std::uint32_t count) {
#if CRC_HAVE_CLMUL
    if (count >= stride) {
        return foldClmulBlocks(reg, data, count);
    }
#endif
    return crcFoldWordOrderSliced(reg, data, count);
}

namespace {

std::uint32_t foldPiece(std::uint32_t reg, const std::uint8_t *data, std::uint32_t count) {
#if CRC_HAVE_CLMUL
    if (count >= clmulMinimum && crcClmulAvailable()) {
        return foldClmulBlocks(reg, data, count);
    }
#endif
    return crcFoldWordOrderSliced(reg, data, count);
}

} // namespace

std::uint32_t crcFoldWordOrderFast(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    // The kernels count in 32 bits; longer blocks go in word-aligned pieces.
    constexpr std::size_t piece = std::size_t{1} << 30;
    while (count > piece) {
        reg = foldPiece(reg, data, static_cast<std::uint32_t>(piece));
        data += piece;
        count -= piece;
    }
    return foldPiece(reg, data, static_cast<std::uint32_t>(count));
}

} // namespace checksum
