// Carry-less multiplication kernels: the stream is cut into 128-bit lanes,
// each lane is carried forward over the bytes that follow it by multiplying
// its two halves with x^n mod P, and the last lane is reduced to the 32-bit
// register. Only the constants differ between fold distances, so one table
// serves every kernel, every short block and every tail.
#include "crc_kernels.h"

#if CRC_HAVE_CLMUL

#include <immintrin.h>

namespace checksum {
namespace detail {
namespace {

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

// (x^n mod P) bit-reflected and shifted left once, because a carry-less
// product of two reflected operands comes out one bit short.
constexpr std::uint64_t foldConstant(unsigned n) {
    return std::uint64_t{reflect32(xPowModPoly(n))} << 1;
}

// Entry n carries a lane forward by 32*n bits: the multiplier of its low
// (earlier) half, then that of its high half. n runs to 64, the widest main
// loop's stride of 256 bytes.
constexpr unsigned foldSteps = 65;

struct FoldPairs {
    std::uint64_t k[foldSteps][2];
};

constexpr FoldPairs makeFoldPairs() {
    FoldPairs pairs{};
    for (unsigned n = 1; n < foldSteps; ++n) {
        pairs.k[n][0] = foldConstant(32 * n + 32);
        pairs.k[n][1] = foldConstant(32 * n - 32);
    }
    return pairs;
}

alignas(16) constexpr FoldPairs foldPairs = makeFoldPairs();

static_assert(foldPairs.k[16][0] == 0x154442BD4U && foldPairs.k[16][1] == 0x1C6E41596U,
              "published 512-bit fold constants");
static_assert(foldPairs.k[4][0] == 0x1751997D0U && foldPairs.k[4][1] == 0x0CCAA009EU,
              "published 128-bit fold constants");

// Entry n, for two adjacent blocks that end 32*n and 32*(n - 4) bits before
// the end: the first block's pair, then the second's. n runs from 5.
struct FoldQuads {
    std::uint64_t k[foldSteps][4];
};

constexpr FoldQuads makeFoldQuads() {
    FoldQuads quads{};
    for (unsigned n = 5; n < foldSteps; ++n) {
        quads.k[n][0] = foldPairs.k[n][0];
        quads.k[n][1] = foldPairs.k[n][1];
        quads.k[n][2] = foldPairs.k[n - 4][0];
        quads.k[n][3] = foldPairs.k[n - 4][1];
    }
    return quads;
}

alignas(32) constexpr FoldQuads foldQuads = makeFoldQuads();

// Barrett reduction of 96 bits: the quotient x^96 / P (its terms x^64 down
// to x^1, reflected) and the reflected polynomial with its x^32 term.
constexpr std::uint64_t barrettQuotient96() {
    std::uint64_t window = std::uint64_t{1} << 32;
    std::uint64_t quotient = 0;
    for (unsigned top = 96; top >= 33; --top) {
        if ((window >> 32) != 0) {
            quotient |= std::uint64_t{1} << (96 - top);
            window ^= 0x104C11DB7U;
        }
        window <<= 1;
    }
    return quotient;
}

constexpr std::uint64_t barrettQuotient = barrettQuotient96();
constexpr std::uint64_t barrettPoly = 0x1DB710641U;
static_assert((barrettQuotient & 0x1FFFFFFFFU) == 0x1F7011641U,
              "its low 33 bits are the published 32-bit Barrett constant");

// Sliding window over this gives a mask that keeps the last t bytes of a
// 16-byte block, t = 1..16.
alignas(16) constexpr std::uint8_t lastBytesMask[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Below this every kernel folds all blocks straight to the end at once, with
// no main loop; the table above reaches 252 bytes.
constexpr std::size_t shortLimit = 256;

// Beyond the caches the main loops would wait on memory: they ask for the
// lines this far ahead. Measured on a 64 MiB buffer, it lifts the 256-bit
// kernel from 12.6 to 15.6 GB/s; inside the caches it changes nothing.
constexpr std::size_t prefetchDistance = 4096;

// The 32-bit targets have eight vector registers, not sixteen: more lanes
// than that would spill in the main loop.
#if defined(__x86_64__)
constexpr int lanes128 = 8;
constexpr int lanes256 = 8;
#else
constexpr int lanes128 = 4;
constexpr int lanes256 = 4;
#endif
constexpr int lanes512 = 4;

#define CRC_TARGET_128 __attribute__((target("pclmul,sse4.1,ssse3")))
#define CRC_TARGET_256 __attribute__((target("pclmul,avx2,vpclmulqdq")))
#define CRC_TARGET_512 __attribute__((target("pclmul,avx2,avx512f,avx512bw,vpclmulqdq")))

// Windows callers guarantee only 4-byte stack alignment on 32-bit x86, while
// spilled vector registers need 16 or more.
#if defined(__i386__)
#define CRC_ENTRY __attribute__((force_align_arg_pointer))
#else
#define CRC_ENTRY
#endif

// Reverses each 4-byte group, which turns memory into the CRC-32 stream.
CRC_TARGET_128 inline __m128i streamOrder() {
    return _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
}

CRC_TARGET_128 inline __m128i loadBlock(const std::uint8_t *data, __m128i order) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data)), order);
}

// One prefetch per cache line of the stride that starts at p.
CRC_TARGET_128 inline void prefetchAhead(const std::uint8_t *p, std::size_t stride) {
    for (std::size_t line = 0; line < stride; line += 64) {
        _mm_prefetch(reinterpret_cast<const char *>(p + prefetchDistance + line), _MM_HINT_T0);
    }
}

CRC_TARGET_128 inline __m128i foldPair(std::size_t n) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(foldPairs.k[n]));
}

CRC_TARGET_128 inline __m128i foldBy(__m128i lane, __m128i pair) {
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, pair, 0x00),
                         _mm_clmulepi64_si128(lane, pair, 0x11));
}

// acc is a lane that ends at p; the result is one congruent to it and the
// next left bytes (a multiple of four, below 256), ending left bytes later.
// Every block is moved to the end on its own, so none waits for another.
CRC_TARGET_128 inline __m128i foldTail(__m128i acc, const std::uint8_t *p, std::size_t left,
                                       __m128i order) {
    if (left == 0) {
        return acc;
    }
    __m128i sum = foldBy(acc, foldPair(left / 4));
    for (; left > 16; left -= 16, p += 16) {
        sum = _mm_xor_si128(sum, foldBy(loadBlock(p, order), foldPair((left - 16) / 4)));
    }
    // The last block is the buffer's last sixteen bytes; those that came
    // before p are in acc already and are masked off.
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lastBytesMask + left));
    return _mm_xor_si128(sum, _mm_and_si128(loadBlock(p + left - 16, order), mask));
}

// A 128-bit lane that ends the stream, to the register.
CRC_TARGET_128 inline std::uint32_t reduceLane(__m128i x) {
    // The earlier half moves on past the 32 zero bits the register stands
    // for, leaving 96 bits: t = t1 x^32 + t0.
    const __m128i t =
        _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, foldPair(4), 0x10));
    // Barrett: the quotient q of t1 x^32 by P in one product, then t0 plus
    // the low 32 bits of q P, which is the remainder.
    const __m128i constants = _mm_set_epi64x(static_cast<long long>(barrettPoly),
                                             static_cast<long long>(barrettQuotient));
    const __m128i q = _mm_clmulepi64_si128(t, constants, 0x00);
    const __m128i qp = _mm_clmulepi64_si128(q, constants, 0x10);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(t, qp), 2));
}

// The register is the remainder so far: it meets the stream's first bytes.
CRC_TARGET_128 inline __m128i withRegister(__m128i first, std::uint32_t reg) {
    return _mm_xor_si128(first, _mm_cvtsi32_si128(static_cast<int>(reg)));
}

// 16 <= count < shortLimit + 16.
CRC_TARGET_128 inline std::uint32_t foldShort(std::uint32_t reg, const std::uint8_t *data,
                                              std::size_t count, __m128i order) {
    const __m128i first = withRegister(loadBlock(data, order), reg);
    return reduceLane(foldTail(first, data + 16, count - 16, order));
}

CRC_TARGET_256 inline __m256i loadBlock256(const std::uint8_t *data, __m256i order) {
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(data)), order);
}

CRC_TARGET_256 inline __m256i foldBy256(__m256i lanes, __m256i pair) {
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(lanes, pair, 0x00),
                            _mm256_clmulepi64_epi128(lanes, pair, 0x11));
}

// GCC's plain forms of these start from an "undefined" register that its own
// warning calls uninitialised; the zero-masked forms are the same
// instructions with every element kept.
CRC_TARGET_512 inline __m512i broadcast512(__m128i quarter) {
    return _mm512_maskz_broadcast_i32x4(0xFFFF, quarter);
}

template <int index> CRC_TARGET_512 inline __m128i quarterOf(__m512i lanes) {
    return _mm512_maskz_extracti32x4_epi32(0xF, lanes, index);
}

CRC_TARGET_512 inline __m512i loadBlock512(const std::uint8_t *data, __m512i order) {
    return _mm512_shuffle_epi8(_mm512_loadu_si512(data), order);
}

// Both products and the next data in one three-way exclusive-or.
CRC_TARGET_256 inline __m256i foldQuad(std::size_t n) {
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(foldQuads.k[n]));
}

// foldTail with two blocks to each multiplication: the carry-less multiplier
// takes a 256-bit operand in the time of a 128-bit one, so short blocks cost
// half as much.
CRC_TARGET_256 inline __m128i foldTail256(__m128i acc, const std::uint8_t *p, std::size_t left,
                                          __m128i order, __m256i order256) {
    if (left == 0) {
        return acc;
    }
    __m128i sum = foldBy(acc, foldPair(left / 4));
    __m256i pairs = _mm256_setzero_si256();
    // ahead: bytes from p to the end. Both blocks of a pair end before it.
    std::size_t ahead = left;
    for (; ahead > 32; ahead -= 32, p += 32) {
        pairs = _mm256_xor_si256(pairs,
                                 foldBy256(loadBlock256(p, order256), foldQuad((ahead - 16) / 4)));
    }
    if (ahead > 16) {
        sum = _mm_xor_si128(sum, foldBy(loadBlock(p, order), foldPair((ahead - 16) / 4)));
        p += 16;
        ahead -= 16;
    }
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lastBytesMask + ahead));
    sum = _mm_xor_si128(sum, _mm_and_si128(loadBlock(p + ahead - 16, order), mask));
    return _mm_xor_si128(_mm_xor_si128(sum, _mm256_castsi256_si128(pairs)),
                         _mm256_extracti128_si256(pairs, 1));
}

// 16 <= count < shortLimit + 16.
CRC_TARGET_256 inline std::uint32_t foldShort256(std::uint32_t reg, const std::uint8_t *data,
                                                 std::size_t count, __m128i order,
                                                 __m256i order256) {
    const __m128i first = withRegister(loadBlock(data, order), reg);
    return reduceLane(foldTail256(first, data + 16, count - 16, order, order256));
}

CRC_TARGET_512 inline __m512i foldBy512(__m512i lanes, __m512i pair, __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lanes, pair, 0x00),
                                     _mm512_clmulepi64_epi128(lanes, pair, 0x11), next, 0x96);
}

} // namespace

CRC_TARGET_128 CRC_ENTRY std::uint32_t foldPclmul128(std::uint32_t reg, const std::uint8_t *data,
                                                     std::size_t count) {
    if (count < 16) {
        return foldPortable(reg, data, count);
    }
    const __m128i order = streamOrder();
    if (count < shortLimit) {
        return foldShort(reg, data, count, order);
    }
    constexpr std::size_t stride = 16 * lanes128;
    const __m128i step = foldPair(stride / 4);
    __m128i x[lanes128];
    for (int i = 0; i < lanes128; ++i) {
        x[i] = loadBlock(data + 16 * i, order);
    }
    x[0] = withRegister(x[0], reg);
    const std::uint8_t *p = data + stride;
    std::size_t left = count - stride;
    for (; left >= stride; left -= stride, p += stride) {
        if (left >= prefetchDistance + stride) {
            prefetchAhead(p, stride);
        }
        for (int i = 0; i < lanes128; ++i) {
            x[i] = _mm_xor_si128(foldBy(x[i], step), loadBlock(p + 16 * i, order));
        }
    }
    // Every lane moved at once to where the last one ends.
    __m128i acc = x[lanes128 - 1];
    for (int i = 0; i < lanes128 - 1; ++i) {
        acc = _mm_xor_si128(
            acc, foldBy(x[i], foldPair(static_cast<std::size_t>(4 * (lanes128 - 1 - i)))));
    }
    return reduceLane(foldTail(acc, p, left, order));
}

CRC_TARGET_256 CRC_ENTRY std::uint32_t foldVpclmul256(std::uint32_t reg, const std::uint8_t *data,
                                                      std::size_t count) {
    if (count < 16) {
        return foldPortable(reg, data, count);
    }
    const __m128i order = streamOrder();
    const __m256i order256 = _mm256_broadcastsi128_si256(order);
    if (count < shortLimit) {
        return foldShort256(reg, data, count, order, order256);
    }
    constexpr std::size_t stride = 32 * lanes256;
    const __m256i step = _mm256_broadcastsi128_si256(foldPair(stride / 4));
    __m256i y[lanes256];
    for (int i = 0; i < lanes256; ++i) {
        y[i] = loadBlock256(data + 32 * i, order256);
    }
    y[0] = _mm256_xor_si256(y[0], _mm256_setr_epi32(static_cast<int>(reg), 0, 0, 0, 0, 0, 0, 0));
    const std::uint8_t *p = data + stride;
    std::size_t left = count - stride;
    for (; left >= stride; left -= stride, p += stride) {
        if (left >= prefetchDistance + stride) {
            prefetchAhead(p, stride);
        }
        for (int i = 0; i < lanes256; ++i) {
            y[i] = _mm256_xor_si256(foldBy256(y[i], step), loadBlock256(p + 32 * i, order256));
        }
    }
    __m256i acc = y[lanes256 - 1];
    for (int i = 0; i < lanes256 - 1; ++i) {
        const auto n = static_cast<std::size_t>(8 * (lanes256 - 1 - i));
        acc = _mm256_xor_si256(acc, foldBy256(y[i], _mm256_broadcastsi128_si256(foldPair(n))));
    }
    // The first 128-bit half moves on by 128 bits onto the second.
    const __m128i x = _mm_xor_si128(_mm256_extracti128_si256(acc, 1),
                                    foldBy(_mm256_castsi256_si128(acc), foldPair(4)));
    return reduceLane(foldTail256(x, p, left, order, order256));
}

CRC_TARGET_512 CRC_ENTRY std::uint32_t foldVpclmul512(std::uint32_t reg, const std::uint8_t *data,
                                                      std::size_t count) {
    if (count < 16) {
        return foldPortable(reg, data, count);
    }
    const __m128i order = streamOrder();
    const __m256i order256 = _mm256_broadcastsi128_si256(order);
    if (count < shortLimit) {
        return foldShort256(reg, data, count, order, order256);
    }
    const __m512i order512 = broadcast512(order);
    constexpr std::size_t stride = 64 * lanes512;
    const __m512i step = broadcast512(foldPair(stride / 4));
    __m512i z[lanes512];
    for (int i = 0; i < lanes512; ++i) {
        z[i] = loadBlock512(data + 64 * i, order512);
    }
    z[0] = _mm512_xor_si512(z[0], _mm512_inserti32x4(_mm512_setzero_si512(),
                                                     withRegister(_mm_setzero_si128(), reg), 0));
    const std::uint8_t *p = data + stride;
    std::size_t left = count - stride;
    for (; left >= stride; left -= stride, p += stride) {
        if (left >= prefetchDistance + stride) {
            prefetchAhead(p, stride);
        }
        for (int i = 0; i < lanes512; ++i) {
            z[i] = foldBy512(z[i], step, loadBlock512(p + 64 * i, order512));
        }
    }
    __m512i acc = z[lanes512 - 1];
    for (int i = 0; i < lanes512 - 1; ++i) {
        const auto n = static_cast<std::size_t>(16 * (lanes512 - 1 - i));
        acc = foldBy512(z[i], broadcast512(foldPair(n)), acc);
    }
    // Four 128-bit quarters, each moved on to where the fourth ends.
    __m128i x = quarterOf<3>(acc);
    x = _mm_xor_si128(x, foldBy(quarterOf<0>(acc), foldPair(12)));
    x = _mm_xor_si128(x, foldBy(quarterOf<1>(acc), foldPair(8)));
    x = _mm_xor_si128(x, foldBy(quarterOf<2>(acc), foldPair(4)));
    return reduceLane(foldTail256(x, p, left, order, order256));
}

} // namespace detail
} // namespace checksum

#endif
