// What the CRC benchmark's files share: the buffer, the sizes and the
// alignments. Each case takes its size as range(0) and its buffer's offset
// from a 64-byte boundary as range(1).
#ifndef BENCH_CRC_BENCH_COMMON_H
#define BENCH_CRC_BENCH_COMMON_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

namespace crc_bench {

constexpr std::size_t largest = std::size_t{64} << 20;

// largest random bytes in memory order, checked against zlib and ISA-L,
// from the given offset past a 64-byte boundary (less than 64).
const std::uint8_t *memory(std::size_t offset);

// The offset of a case's buffer.
inline std::size_t offsetOf(const benchmark::State &state) {
    return static_cast<std::size_t>(state.range(1));
}

void sizes(benchmark::internal::Benchmark *b);

// rawbytes_crc_fold through the shared library (crc_bench_shared.cpp).
void registerSharedBenchmarks();

inline void setBytes(benchmark::State &state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

} // namespace crc_bench

#endif
