// What the CRC benchmark's files share: the buffer and the sizes.
#ifndef BENCH_CRC_BENCH_COMMON_H
#define BENCH_CRC_BENCH_COMMON_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

namespace crc_bench {

constexpr std::size_t largest = std::size_t{64} << 20;

// largest random bytes in memory order, checked against zlib and ISA-L.
const std::uint8_t *memory();

void sizes(benchmark::internal::Benchmark *b);

// rawbytes_crc_fold through the shared library (crc_bench_shared.cpp).
void registerSharedBenchmarks();

inline void setBytes(benchmark::State &state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

} // namespace crc_bench

#endif
