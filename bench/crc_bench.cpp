// Throughput of the word-order CRC paths beside zlib's crc32 over the same
// stream.
#include "crc_engine.h"
#include "crc_fast.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr std::size_t largest = std::size_t{64} << 20;

// One random buffer in memory order, and the same bytes as the stream they
// stand for (each 4-byte group reversed) for zlib.
struct Buffers {
    std::vector<std::uint8_t> memory;
    std::vector<std::uint8_t> stream;
};

const Buffers &buffers() {
    static const Buffers made = [] {
        Buffers b{std::vector<std::uint8_t>(largest), std::vector<std::uint8_t>(largest)};
        std::mt19937_64 rng(1);
        for (auto &byte : b.memory) {
            byte = static_cast<std::uint8_t>(rng());
        }
        for (std::size_t i = 0; i < largest; ++i) {
            b.stream[i] = b.memory[checksum::wordOrderIndex(static_cast<std::uint32_t>(i))];
        }
        const auto count = static_cast<std::uint32_t>(largest);
        const std::uint32_t ours = checksum::crcFinish(
            checksum::crcFoldWordOrderFast(0xFFFFFFFFU, b.memory.data(), count));
        const auto theirs = static_cast<std::uint32_t>(crc32(0, b.stream.data(), count));
        if (ours != theirs) {
            std::fprintf(stderr, "word-order CRC %08lx differs from zlib's %08lx\n",
                         static_cast<unsigned long>(ours), static_cast<unsigned long>(theirs));
            std::abort();
        }
        return b;
    }();
    return made;
}

template <std::uint32_t (*fold)(std::uint32_t, const std::uint8_t *, std::uint32_t)>
void foldPath(benchmark::State &state) {
    const auto count = static_cast<std::uint32_t>(state.range(0));
    const std::uint8_t *data = buffers().memory.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(fold(0xFFFFFFFFU, data, count));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

std::uint32_t bytewise(std::uint32_t reg, const std::uint8_t *data, std::uint32_t count) {
    return checksum::crcFoldWordOrder(reg, data, count);
}

std::uint32_t dispatcher(std::uint32_t reg, const std::uint8_t *data, std::uint32_t count) {
    return checksum::crcFoldWordOrderFast(reg, data, count);
}

void zlibCrc32(benchmark::State &state) {
    const auto count = static_cast<uInt>(state.range(0));
    const std::uint8_t *data = buffers().stream.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32(0, data, count));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void clmulPath(benchmark::State &state) {
    if (!checksum::crcClmulAvailable()) {
        state.SkipWithError("no carry-less multiplication on this CPU");
        return;
    }
    foldPath<checksum::crcFoldWordOrderClmul>(state);
}

void sizes(benchmark::internal::Benchmark *b) {
    for (std::int64_t size :
         {std::int64_t{64}, std::int64_t{4} << 10, std::int64_t{1} << 20, std::int64_t{64} << 20}) {
        b->Arg(size);
    }
}

BENCHMARK(zlibCrc32)->Name("zlib")->Apply(sizes);
BENCHMARK(foldPath<dispatcher>)->Name("dispatcher")->Apply(sizes);
BENCHMARK(foldPath<checksum::crcFoldWordOrderSliced>)->Name("sliced")->Apply(sizes);
BENCHMARK(clmulPath)->Name("clmul")->Apply(sizes);
BENCHMARK(foldPath<bytewise>)->Name("bytewise")->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
