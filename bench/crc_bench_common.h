// What the CRC benchmark's files share: the buffers, the sizes and the
// alignments, and the paths each file contributes. Each case takes its size
// as range(0) and its buffer's offset from a 64-byte boundary as range(1).
#ifndef BENCH_CRC_BENCH_COMMON_H
#define BENCH_CRC_BENCH_COMMON_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace crc_bench {

constexpr std::size_t largest = std::size_t{64} << 20;

// largest random bytes in memory order, checked against zlib and ISA-L,
// from the given offset past a 64-byte boundary (less than 64).
const std::uint8_t *memory(std::size_t offset);
// The same bytes in stream order (each 4-byte group reversed): what zlib,
// ISA-L and the standard CRC-32 take for the same CRC.
const std::uint8_t *stream(std::size_t offset);

// The offset of a case's buffer.
inline std::size_t offsetOf(const benchmark::State &state) {
    return static_cast<std::size_t>(state.range(1));
}

inline void setBytes(benchmark::State &state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// A function timed over its buffer. full: only in the full run (the short
// one keeps what its one table shows).
struct Path {
    std::string name;
    std::function<void(benchmark::State &)> run;
    bool full = false;
};

// Times fold (a function or a lambda, called as the library's callers call
// it) over the case's buffer: the stream-order one where inStream.
template <class Fold> void timeFold(benchmark::State &state, Fold fold, bool inStream) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::uint8_t *data = inStream ? stream(offsetOf(state)) : memory(offsetOf(state));
    for (auto _ : state) {
        benchmark::DoNotOptimize(fold(0xFFFFFFFFU, data, count));
    }
    setBytes(state);
}

// A path that times a fold through its pointer, over the memory-order buffer.
Path pointerPath(std::string name,
                 std::uint32_t (*fold)(std::uint32_t, const std::uint8_t *, std::size_t),
                 bool full);

// rawbytes_crc_fold through the shared library (crc_bench_shared.cpp).
Path sharedPath();

} // namespace crc_bench

#endif
