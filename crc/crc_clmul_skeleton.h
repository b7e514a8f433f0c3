// The carry-less fold, written once for every register width. Include it
// only from a file compiled for the width's instruction set (see
// CMakeLists.txt): everything here is forced inline into that file's entry
// point, so the kernel is the same code at -O2 as at -O3, and nothing here
// has external linkage that code for a narrower CPU could pick up.
//
// The stream is cut into blocks of one register (16, 32 or 64 bytes, whole
// 128-bit "parts"), dealt round-robin to Lanes registers; a stride is one
// block per lane. The stream is taken to start with as many zero bytes as
// make its length a whole number of strides. Those zeros change nothing (the
// register joins the stream where its real bytes begin), they are never
// read, and lanes that hold only zeros are never multiplied. So there is no
// tail: the last stride ends where the stream ends, and one multiply pair per
// part carries every part of every lane to the end at once, with constants
// fixed at compile time. Barrett's two products then give the register.
//
// The word-order CRC reads each 4-byte group of memory reversed; the
// standard CRC-32 reads memory as it lies, at any length. Both are the same
// fold of a stream, so one skeleton makes both: a width's Ops for the first,
// KeptOrder<Ops> (below) for the second.
//
// A width supplies (all static or const members, forced inline):
//   V                      its register type; bytes: its width
//   loadRaw(p)             a block from memory as it lies
//   load(p)                a block from memory, each 4-byte group reversed
//                          into the order the CRC reads it
//   loadRawPartial(p, zeros) a block whose first `zeros` bytes (1..bytes-1)
//                          are zero and whose rest is p[0..], as it lies;
//                          it reads nothing before p, and nothing beyond
//                          p + 16 or the block's end, whichever is further
//   loadPartial(p, zeros)  the same with the groups reversed (zeros a
//                          multiple of 4)
//   zero(), withRegister(v, reg, word): the register joined to 32-bit word
//                          `word` of v
//   broadcast(pair)        every part multiplied by one pair
//   loadPairs(pairs)       one pair per part, from an aligned table
//   foldStep(x, k, next)   both products of each part of x, exclusive-or next
//   xorOf(a, b)            the exclusive-or of a and b
//   reduce(v)              the register: v's parts summed, then Barrett's
//                          reduction of the 96 bits they hold
//   lowWord(v)             the low 32 bits of v's parts summed
// and, with defaults in WidthDefaults, its tuning: the main loop's lanes,
// how far ahead it prefetches, the short path's limits, a middle lane count,
// the aligned loop, and loadLane(p, i, lanes), lane i's load in a loop of
// that many lanes. The width's header brings its own intrinsics; nothing
// here is tied to an instruction set.
#ifndef CHECKSUM_CRC_CLMUL_SKELETON_H
#define CHECKSUM_CRC_CLMUL_SKELETON_H

#include "crc_combine.h"
#include "crc_entries.h"
#include "crc_params.h"

#include <cstddef>
#include <cstdint>

#define CRC_INLINE __attribute__((always_inline)) inline

// Windows callers guarantee only 4-byte stack alignment on 32-bit x86, while
// spilled vector registers need 16 or more.
#if defined(__i386__)
#define CRC_ENTRY __attribute__((force_align_arg_pointer))
#else
#define CRC_ENTRY
#endif

namespace checksum {
namespace detail {
namespace {

using crc_params::FoldPair;
using crc_params::foldPairFor;

// Lanes of the main loop: enough to keep the multiplier busy through its
// latency at every width. 32-bit x86 code has eight vector registers, so
// four; x86-64 has sixteen and 64-bit ARM thirty-two.
#if defined(__i386__)
constexpr std::size_t mainLanes = 4;
#else
constexpr std::size_t mainLanes = 8;
#endif

// Windows on word-sized tables, for the widths' loads: a run of 0x80 (which
// both pshufb and tbl turn into a zero byte) then the identity, and a lone
// all-ones 32-bit word among zeros.
alignas(64) constexpr std::uint8_t shiftWindow[32] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15};
alignas(64) constexpr std::int32_t oneWord[31] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1,
                                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// What a width changes only where measured to pay.
template <class Ops> struct WidthDefaults {
    static constexpr std::size_t lanes = mainLanes;
    // Beyond the caches the main loop may wait on memory: with prefetchAhead
    // > 0 it asks for the lines that many bytes ahead.
    static constexpr std::size_t prefetchAhead = 0;
    // Up to shortLimit bytes (0: never), foldShort; then up to
    // shortLanesLimit, shortLanes lanes.
    static constexpr std::size_t shortLimit = 0;
    static constexpr std::size_t shortLanes = 0;
    static constexpr std::size_t shortLanesLimit = 0;
    // Then up to midLanesLimit (0: never), midLanes lanes.
    static constexpr std::size_t midLanes = 0;
    static constexpr std::size_t midLanesLimit = 0;
    // From this many bytes on, loads aligned to the register (0: never).
    static constexpr std::size_t alignFrom = 0;
    // From xorLaneFrom bytes (0: never; 64-byte registers only) up to
    // xorLaneTo, the multiply-free lane beside the main loop's, xorLaneWords
    // blocks of it per stride (foldWithXorLane).
    static constexpr std::size_t xorLaneFrom = 0;
    static constexpr std::size_t xorLaneTo = 0;
    static constexpr std::size_t xorLaneWords = 2;
    CRC_INLINE auto loadLane(const std::uint8_t *p, std::size_t, std::size_t) const {
        return static_cast<const Ops &>(*this).load(p);
    }
    // The word order: counts are multiples of four, and so is the register's
    // place in the first block.
    static constexpr bool anyCount = false;
    // Below 16 bytes, and for a rest too short for a register.
    CRC_INLINE static std::uint32_t foldSmall(std::uint32_t reg, const std::uint8_t *data,
                                              std::size_t count) {
        return foldPortable(reg, data, count);
    }
};

// A width's standard CRC-32: every load keeps memory's byte order, counts are
// any, and the tuning is the width's own.
template <class Width> struct KeptOrder : Width {
    using V = typename Width::V;
    static constexpr bool anyCount = true;
    CRC_INLINE V load(const std::uint8_t *p) const { return Width::loadRaw(p); }
    CRC_INLINE V loadLane(const std::uint8_t *p, std::size_t, std::size_t) const {
        return Width::loadRaw(p);
    }
    CRC_INLINE V loadPartial(const std::uint8_t *p, std::size_t zeros) const {
        return Width::loadRawPartial(p, zeros);
    }
    CRC_INLINE static std::uint32_t foldSmall(std::uint32_t reg, const std::uint8_t *data,
                                              std::size_t count) {
        return foldPortableStandard(reg, data, count);
    }
};

// The register joined to v at byte `at` (the first data byte of the block):
// a 32-bit word for the word order; at any byte, two words' parts of it.
// at <= bytes - 4 (startInBlock sees to it).
template <class Ops>
CRC_INLINE typename Ops::V joinRegister(typename Ops::V v, std::uint32_t reg, std::size_t at) {
    if constexpr (Ops::anyCount) {
        const std::uint64_t placed = std::uint64_t{reg} << (8 * (at % 4));
        v = Ops::withRegister(v, static_cast<std::uint32_t>(placed), at / 4);
        // Zero when at is a multiple of four, so the word it goes to is moot.
        return Ops::withRegister(v, static_cast<std::uint32_t>(placed >> 32),
                                 at / 4 + (at % 4 != 0 ? 1 : 0));
    } else {
        return Ops::withRegister(v, reg, at / 4);
    }
}

// A partial first block of fewer than four bytes would split the register
// over two blocks: those bytes go by the small fold instead (at most three),
// and the rest, at least a block, starts on a block's boundary.
template <class Ops>
CRC_INLINE void startInBlock(std::uint32_t &reg, const std::uint8_t *&data, std::size_t &count) {
    // A multiple of four never has such a block: one test for the usual
    // counts.
    if constexpr (Ops::anyCount) {
        if (count % 4 != 0 && count % Ops::bytes < 4) {
            const std::size_t first = count % Ops::bytes;
            reg = Ops::foldSmall(reg, data, first);
            data += first;
            count -= first;
        }
    }
}

// For each lane, each part's pair that carries it from where it ends to
// where the stream ends, and 64 bits further: that last step lands every
// part (the last one too) in the 96 bits Barrett reduces.
template <std::size_t bytes, std::size_t lanes> struct EndPairs {
    static constexpr std::size_t parts = bytes / 16;
    alignas(64) FoldPair pair[lanes][parts];
};

template <std::size_t bytes, std::size_t lanes> constexpr EndPairs<bytes, lanes> makeEndPairs() {
    EndPairs<bytes, lanes> table{};
    constexpr std::size_t stride = bytes * lanes;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        for (std::size_t part = 0; part < bytes / 16; ++part) {
            const std::size_t ends = lane * bytes + 16 * (part + 1);
            table.pair[lane][part] = foldPairFor(stride - ends + 8);
        }
    }
    return table;
}

template <std::size_t bytes, std::size_t lanes>
constexpr EndPairs<bytes, lanes> endPairs = makeEndPairs<bytes, lanes>();

// For each block counted back from the stream's end, each part's pair that
// carries it to the end and 64 bits further, as endPairs does for the lanes.
template <std::size_t bytes, std::size_t blocks> struct BlockPairs {
    alignas(64) FoldPair pair[blocks][bytes / 16];
};

template <std::size_t bytes, std::size_t blocks>
constexpr BlockPairs<bytes, blocks> makeBlockPairs() {
    BlockPairs<bytes, blocks> table{};
    for (std::size_t block = 0; block < blocks; ++block) {
        for (std::size_t part = 0; part < bytes / 16; ++part) {
            table.pair[block][part] = foldPairFor(block * bytes + bytes - 16 * (part + 1) + 8);
        }
    }
    return table;
}

template <std::size_t bytes, std::size_t blocks>
constexpr BlockPairs<bytes, blocks> blockPairs = makeBlockPairs<bytes, blocks>();

// For reading, into every cache level (prefetcht0 on x86, prfm pldl1keep on
// ARM).
CRC_INLINE void prefetchLines(const std::uint8_t *p, std::size_t bytes) {
    for (std::size_t line = 0; line < bytes; line += 64) {
        __builtin_prefetch(p + line, 0, 3);
    }
}

// count >= 16, a multiple of four for the word order; for the standard
// CRC-32 any count but one whose partial first block holds one to three
// bytes (startInBlock takes those first). With ahead > 0 the main loop asks for
// the lines that many bytes ahead while at least that much is left.
template <class Ops, std::size_t lanes, std::size_t ahead>
CRC_INLINE std::uint32_t foldCarryless(std::uint32_t reg, const std::uint8_t *data,
                                       std::size_t count) {
    using V = typename Ops::V;
    const Ops ops;
    constexpr std::size_t bytes = Ops::bytes;
    constexpr std::size_t stride = bytes * lanes;
    const std::size_t pad = (stride - count % stride) % stride; // leading zero bytes
    const std::size_t first = pad / bytes;                      // first lane with data
    const std::size_t zeros = pad % bytes;
    // Stream offset s (from the first zero) is memory at data - pad + s.
    const std::uint8_t *const end = data + count;
    V x[lanes];
#pragma GCC unroll 16
    for (std::size_t i = 0; i < lanes; ++i) {
        if (i < first) {
            x[i] = ops.zero();
        } else if (i == first && zeros != 0) {
            x[i] = joinRegister<Ops>(ops.loadPartial(data, zeros), reg, zeros);
        } else {
            x[i] = ops.load(data + (i * bytes - pad));
            if (i == first) {
                x[i] = Ops::withRegister(x[i], reg, 0);
            }
        }
    }
    std::size_t live = first; // lanes below it hold only zeros
    const std::uint8_t *p = data + (stride - pad);
    if (p != end) {
        const V step = ops.broadcast(foldPairFor(stride));
        // The lanes that held only zeros start here.
#pragma GCC unroll 16
        for (std::size_t i = 0; i < lanes; ++i) {
            const V next = ops.loadLane(p + i * bytes, i, lanes);
            x[i] = i < live ? next : ops.foldStep(x[i], step, next);
        }
        live = 0;
        p += stride;
        while (ahead != 0 && static_cast<std::size_t>(end - p) >= ahead + stride) {
            prefetchLines(p + ahead, stride);
#pragma GCC unroll 16
            for (std::size_t i = 0; i < lanes; ++i) {
                x[i] = ops.foldStep(x[i], step, ops.loadLane(p + i * bytes, i, lanes));
            }
            p += stride;
        }
        for (; p != end; p += stride) {
#pragma GCC unroll 16
            for (std::size_t i = 0; i < lanes; ++i) {
                x[i] = ops.foldStep(x[i], step, ops.loadLane(p + i * bytes, i, lanes));
            }
        }
    }
    V sum = ops.zero();
#pragma GCC unroll 16
    for (std::size_t i = 0; i < lanes; ++i) {
        if (i >= live) {
            sum = ops.foldStep(x[i], ops.loadPairs(endPairs<bytes, lanes>.pair[i]), sum);
        }
    }
    return ops.reduce(sum);
}

// 16 <= count <= blocks * bytes (and as foldCarryless for the standard
// CRC-32's first block): each block carried straight to the end by
// its own pair, so that no multiply waits for another. The full blocks are
// addressed from the end, so that their loads need nothing computed first;
// the partial first block, with the register, comes last.
template <class Ops, std::size_t blocks>
CRC_INLINE std::uint32_t foldShort(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    using V = typename Ops::V;
    const Ops ops;
    constexpr std::size_t bytes = Ops::bytes;
    const auto &table = blockPairs<bytes, blocks>;
    const std::size_t n = (count + bytes - 1) / bytes;
    const std::uint8_t *const end = data + count;
    V sum = ops.zero();
#pragma GCC unroll 16
    for (std::size_t block = 0; block + 1 < n; ++block) {
        sum = ops.foldStep(ops.load(end - (block + 1) * bytes), ops.loadPairs(table.pair[block]),
                           sum);
    }
    const std::size_t zeros = n * bytes - count;
    const V first = zeros != 0 ? joinRegister<Ops>(ops.loadPartial(data, zeros), reg, zeros)
                               : Ops::withRegister(ops.load(data), reg, 0);
    return ops.reduce(ops.foldStep(first, ops.loadPairs(table.pair[n - 1]), sum));
}

// The main loop alone, with no start, join or reduction: every whole stride
// of the buffer multiplied into lanes that start at zero. What no kernel of
// this width and lane count can beat, once the buffer holds a few strides.
// With reversed false it skips the byte reversal too: a plain CRC's loop, the
// ceiling of the multiplier's port.
template <class Ops, bool reversed, std::size_t lanes = Ops::lanes>
CRC_INLINE std::uint32_t foldLoopOnly(const std::uint8_t *data, std::size_t count) {
    using V = typename Ops::V;
    const Ops ops;
    constexpr std::size_t stride = Ops::bytes * lanes;
    V x[lanes];
#pragma GCC unroll 16
    for (std::size_t i = 0; i < lanes; ++i) {
        x[i] = ops.zero();
    }
    const V step = ops.broadcast(foldPairFor(stride));
    for (const std::uint8_t *p = data, *end = data + count - count % stride; p != end;
         p += stride) {
#pragma GCC unroll 16
        for (std::size_t i = 0; i < lanes; ++i) {
            const std::uint8_t *block = p + i * Ops::bytes;
            if constexpr (reversed) {
                x[i] = ops.foldStep(x[i], step, ops.loadLane(block, i, lanes));
            } else {
                x[i] = ops.foldStep(x[i], step, Ops::loadRaw(block));
            }
        }
    }
    V sum = x[0];
#pragma GCC unroll 16
    for (std::size_t i = 1; i < lanes; ++i) {
        sum = ops.xorOf(sum, x[i]);
    }
    return ops.lowWord(sum);
}

// From alignFrom bytes on (0: never; at least a stride), a buffer that starts
// inside a register's width (at a multiple of four, for the word order) is
// folded in two (foldAligned).
template <class Ops> CRC_INLINE bool alignsApart(const std::uint8_t *data, std::size_t count) {
    if constexpr (Ops::alignFrom != 0) {
        const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(data) % Ops::bytes;
        return count >= Ops::alignFrom && misaligned != 0 && (Ops::anyCount || misaligned % 4 == 0);
    } else {
        return false;
    }
}

// Where alignsApart: the lanes up to where all their loads fall on register
// boundaries (the first block a masked load from the boundary before data),
// then the rest, shorter than a stride, by the short path.
template <class Ops, std::size_t lanes>
CRC_INLINE std::uint32_t foldAligned(std::uint32_t reg, const std::uint8_t *data,
                                     std::size_t count) {
    constexpr std::size_t stride = Ops::bytes * lanes;
    static_assert(Ops::alignFrom >= stride, "a head of at least one stride");
    const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(data) % Ops::bytes;
    std::size_t head = count - (count + misaligned) % stride;
    std::size_t rest = count - head;
    const std::uint8_t *restData = data + head;
    startInBlock<Ops>(reg, data, head);
    reg = foldCarryless<Ops, lanes, Ops::prefetchAhead>(reg, data, head);
    if (rest < 16) {
        return Ops::foldSmall(reg, restData, rest);
    }
    startInBlock<Ops>(reg, restData, rest);
    if (rest <= Ops::shortLimit) {
        return foldShort<Ops, Ops::shortLimit / Ops::bytes>(reg, restData, rest);
    }
    return foldCarryless<Ops, Ops::shortLanes, Ops::prefetchAhead>(reg, restData, rest);
}

// For the standard CRC-32, apart: its small folds there are calls the fold
// returns from, which would give every path a frame.
template <class Ops, std::size_t lanes>
__attribute__((noinline)) std::uint32_t
foldAlignedApart(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    return foldAligned<Ops, lanes>(reg, data, count);
}

// The lanes' fold, aligned where that applies.
template <class Ops, std::size_t lanes>
CRC_INLINE std::uint32_t foldLanes(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    if constexpr (Ops::alignFrom != 0) {
        if (alignsApart<Ops>(data, count)) {
            if constexpr (Ops::anyCount) {
                return foldAlignedApart<Ops, lanes>(reg, data, count);
            } else {
                return foldAligned<Ops, lanes>(reg, data, count);
            }
        }
    }
    return foldCarryless<Ops, lanes, Ops::prefetchAhead>(reg, data, count);
}

template <class Ops>
__attribute__((noinline)) std::uint32_t foldAfterHead(std::uint32_t reg, const std::uint8_t *data,
                                                      std::size_t count);

template <class Ops>
std::uint32_t foldWithXorLane(std::uint32_t reg, const std::uint8_t *data, std::size_t count);

// A width's whole fold, by its tuning; with xorLane, the multiply-free lane
// too. Its test comes last, so that shorter inputs run the same code as
// without it.
template <class Ops, bool xorLane = true>
CRC_INLINE std::uint32_t foldWidth(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    if (count < 16) {
        return Ops::foldSmall(reg, data, count);
    }
    if constexpr (Ops::anyCount) {
        // Apart, so that only then is the small fold a call the fold
        // returns from: the common paths keep every register and no frame.
        if (count % 4 != 0 && count % Ops::bytes < 4) {
            return foldAfterHead<Ops>(reg, data, count);
        }
    }
    if constexpr (Ops::shortLimit != 0) {
        if (count <= Ops::shortLimit) {
            return foldShort<Ops, Ops::shortLimit / Ops::bytes>(reg, data, count);
        }
    }
    if constexpr (Ops::shortLanesLimit != 0) {
        if (count <= Ops::shortLanesLimit) {
            return foldCarryless<Ops, Ops::shortLanes, Ops::prefetchAhead>(reg, data, count);
        }
    }
    if constexpr (Ops::midLanesLimit != 0) {
        if (count <= Ops::midLanesLimit) {
            return foldLanes<Ops, Ops::midLanes>(reg, data, count);
        }
    }
    if constexpr (xorLane && Ops::xorLaneFrom != 0) {
        if (count >= Ops::xorLaneFrom && count <= Ops::xorLaneTo) {
            return foldWithXorLane<Ops>(reg, data, count);
        }
    }
    return foldLanes<Ops, Ops::lanes>(reg, data, count);
}

// The fold of a buffer whose partial first block holds one to three bytes:
// those by the small fold, then the rest from a block's boundary.
template <class Ops>
__attribute__((noinline)) std::uint32_t foldAfterHead(std::uint32_t reg, const std::uint8_t *data,
                                                      std::size_t count) {
    startInBlock<Ops>(reg, data, count);
    return foldWidth<Ops>(reg, data, count);
}

// The multiply-free lane. With z = x^512, one 64-byte block's step, the
// polynomial Q(z) = z^137 + z^84 + z^80 + z^70 + z^29 + z^8 + 1 is a multiple
// of P (found by a search over sums of z^k mod P). So a block k blocks before
// a stream's end, k >= 137, may be replaced by the exclusive-or of itself into
// the blocks 137 - t further on, for each lower term z^t, without changing
// the CRC: the lane folds blocks by exclusive-ors alone, down to the last 137
// blocks, which the carry-less code then folds. Computed in stream order,
// each block's final value v[j] is its data exclusive-or v[j - d] for each d
// in xorLaneBack (137 - t).
constexpr std::size_t xorLaneSpan = 137;
constexpr std::size_t xorLaneBack[] = {53, 57, 67, 108, 129, 137};
// A ring of the last values, a power of two above the span.
constexpr std::size_t xorLaneRing = 256;

constexpr bool xorLaneDividesP() {
    std::uint32_t sum = crc_params::xPowModPoly(512 * xorLaneSpan);
    for (const std::size_t back : xorLaneBack) {
        sum ^= crc_params::xPowModPoly(static_cast<unsigned>(512 * (xorLaneSpan - back)));
    }
    return sum == 0;
}
static_assert(xorLaneDividesP(), "Q(z) is a multiple of the CRC polynomial");

// Block j of the lane's part s into the ring: its data, exclusive-or the
// values xorLaneBack blocks before it (before the part: none, with guarded).
template <class Ops, bool guarded>
CRC_INLINE void xorLaneBlock(typename Ops::V *ring, const std::uint8_t *s, std::size_t j) {
    using V = typename Ops::V;
    V v = Ops::loadRaw(s + 64 * j);
#pragma GCC unroll 8
    for (const std::size_t back : xorLaneBack) {
        if (!guarded || j >= back) {
            v = Ops::xorOf(v, ring[(j - back) % xorLaneRing]);
        }
    }
    ring[j % xorLaneRing] = v;
}

// count >= Ops::xorLaneFrom: the main loop's lanes over the first part of
// the buffer and, in the same loop, the multiply-free lane over the rest, so
// that the vector units the multiplier leaves idle fold part of the stream.
// The lane's last xorLaneSpan blocks, with everything folded into them, are
// then folded by the carry-less code from the lanes' register, carried past
// the blocks the lane took out (crcFoldZeros).
// Out of line, within the kernel's file: its 16 KiB frame and saved
// registers would otherwise cost every short call.
template <class Ops>
__attribute__((noinline)) std::uint32_t foldWithXorLane(std::uint32_t reg, const std::uint8_t *data,
                                                        std::size_t count) {
    using V = typename Ops::V;
    static_assert(Ops::bytes == 64, "the lane's step is one 64-byte block");
    constexpr std::size_t lanes = Ops::lanes;
    constexpr std::size_t words = Ops::xorLaneWords;
    constexpr std::size_t stride = Ops::bytes * lanes;
    constexpr std::size_t span = xorLaneSpan;
    static_assert(Ops::xorLaneFrom >= 2 * span * 64 * (lanes + words) / words + stride,
                  "enough blocks for the lane to reach past its span");
    const Ops ops;
    const std::size_t strides = count / (stride + 64 * words);
    const std::size_t blocks = words * strides;                       // the lane's, at the end
    const std::size_t head = count - (stride + 64 * words) * strides; // first, < a stride
    const std::uint8_t *const s = data + (count - 64 * blocks);
    reg = foldWidth<Ops, false>(reg, data, head);
    const std::uint8_t *p = data + head;
    alignas(64) V ring[xorLaneRing];
    V x[lanes];
#pragma GCC unroll 16
    for (std::size_t i = 0; i < lanes; ++i) {
        x[i] = ops.load(p + i * Ops::bytes);
    }
    x[0] = Ops::withRegister(x[0], reg, 0);
    p += stride;
    std::size_t j = 0;
    for (std::size_t w = 0; w < words; ++w, ++j) {
        xorLaneBlock<Ops, true>(ring, s, j);
    }
    const V step = ops.broadcast(foldPairFor(stride));
    const std::size_t folded = blocks - span; // the blocks the lane folds away
    std::size_t done = 1;
    // Until every value it reads lies in the part.
    for (; done < strides && j < span; ++done, p += stride) {
#pragma GCC unroll 16
        for (std::size_t i = 0; i < lanes; ++i) {
            x[i] = ops.foldStep(x[i], step, ops.load(p + i * Ops::bytes));
        }
        for (std::size_t w = 0; w < words; ++w, ++j) {
            xorLaneBlock<Ops, true>(ring, s, j);
        }
    }
    for (; done < strides && j + words <= folded; ++done, p += stride) {
#pragma GCC unroll 16
        for (std::size_t i = 0; i < lanes; ++i) {
            x[i] = ops.foldStep(x[i], step, ops.load(p + i * Ops::bytes));
        }
#pragma GCC unroll 8
        for (std::size_t w = 0; w < words; ++w, ++j) {
            xorLaneBlock<Ops, false>(ring, s, j);
        }
    }
    for (; done < strides; ++done, p += stride) {
#pragma GCC unroll 16
        for (std::size_t i = 0; i < lanes; ++i) {
            x[i] = ops.foldStep(x[i], step, ops.load(p + i * Ops::bytes));
        }
    }
    for (; j < folded; ++j) {
        xorLaneBlock<Ops, false>(ring, s, j);
    }
    V sum = ops.zero();
#pragma GCC unroll 16
    for (std::size_t i = 0; i < lanes; ++i) {
        sum = ops.foldStep(x[i], ops.loadPairs(endPairs<Ops::bytes, lanes>.pair[i]), sum);
    }
    reg = crcFoldZeros(ops.reduce(sum), 64 * folded);
    // The last span blocks take only values folded away; each goes to its own
    // ring slot, which no later block of them reads (the ring exceeds the span).
    for (; j < blocks; ++j) {
        V v = Ops::loadRaw(s + 64 * j);
        for (const std::size_t back : xorLaneBack) {
            if (j - back < folded) {
                v = Ops::xorOf(v, ring[(j - back) % xorLaneRing]);
            }
        }
        ring[j % xorLaneRing] = v;
    }
    const std::size_t first = folded % xorLaneRing;
    const std::size_t before = xorLaneRing - first < span ? xorLaneRing - first : span;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(ring);
    reg = foldWidth<Ops, false>(reg, bytes + 64 * first, 64 * before);
    return foldWidth<Ops, false>(reg, bytes, 64 * (span - before));
}

} // namespace
} // namespace detail
} // namespace checksum

// An entry file's whole content: the four entries CRC_DECLARE_KERNEL
// declares, from a width's Ops.
#define CRC_DEFINE_KERNEL(Ops, Name)                                                               \
    namespace checksum::detail {                                                                   \
    CRC_ENTRY std::uint32_t fold##Name(std::uint32_t reg, const std::uint8_t *data,                \
                                       std::size_t count) {                                        \
        return foldWidth<Ops>(reg, data, count);                                                   \
    }                                                                                              \
    CRC_ENTRY std::uint32_t foldStandard##Name(std::uint32_t reg, const std::uint8_t *data,        \
                                               std::size_t count) {                                \
        return foldWidth<KeptOrder<Ops>>(reg, data, count);                                        \
    }                                                                                              \
    CRC_ENTRY std::uint32_t loop##Name(std::uint32_t, const std::uint8_t *data,                    \
                                       std::size_t count) {                                        \
        return foldLoopOnly<Ops, true>(data, count);                                               \
    }                                                                                              \
    CRC_ENTRY std::uint32_t plainLoop##Name(std::uint32_t, const std::uint8_t *data,               \
                                            std::size_t count) {                                   \
        return foldLoopOnly<Ops, false>(data, count);                                              \
    }                                                                                              \
    }

#endif
