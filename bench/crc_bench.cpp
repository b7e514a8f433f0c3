// Throughput of the word-order CRC kernels and the dispatcher beside zlib's
// crc32 and ISA-L's crc32_gzip_refl over the same stream, with the ceilings
// and the -O2 build of the library (crc_bench_library.cpp).
#include "crc_bench_common.h"
#include "crc_engine.h"
#include "crc_fast.h"

#include <benchmark/benchmark.h>
#include <isa-l/crc.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace checksum {
const char *registerFastBenchmarks(bool withLoops);
} // namespace checksum
namespace checksum_o2 {
const char *registerFastBenchmarks(bool withLoops);
} // namespace checksum_o2

namespace {

using crc_bench::largest;
using crc_bench::setBytes;

// One random buffer in memory order, and the same bytes as the stream they
// stand for (each 4-byte group reversed) for zlib and ISA-L, which take the
// finished CRC where ours takes the raw register. Both start at a 64-byte
// boundary, with room for every offset.
constexpr std::size_t slack = 128;

struct Buffers {
    std::vector<std::uint8_t> memoryRoom;
    std::vector<std::uint8_t> streamRoom;
    std::uint8_t *memory;
    std::uint8_t *stream;
};

std::uint8_t *aligned(std::vector<std::uint8_t> &room) {
    const auto address = reinterpret_cast<std::uintptr_t>(room.data());
    return room.data() + ((64 - address % 64) % 64);
}

const Buffers &buffers() {
    static const Buffers made = [] {
        Buffers b{std::vector<std::uint8_t>(largest + slack),
                  std::vector<std::uint8_t>(largest + slack), nullptr, nullptr};
        b.memory = aligned(b.memoryRoom);
        b.stream = aligned(b.streamRoom);
        std::uint64_t state = 1;
        for (auto &byte : b.memoryRoom) {
            state = state * 6364136223846793005U + 1442695040888963407U;
            byte = static_cast<std::uint8_t>(state >> 56);
        }
        for (std::size_t i = 0; i < largest; ++i) {
            b.stream[i] = b.memory[checksum::wordOrderIndex(static_cast<std::uint32_t>(i))];
        }
        const std::uint32_t ours =
            checksum::crcFinish(checksum::crcFoldWordOrderFast(0xFFFFFFFFU, b.memory, largest));
        const auto zlib =
            static_cast<std::uint32_t>(crc32(0, b.stream, static_cast<uInt>(largest)));
        const std::uint32_t isal = crc32_gzip_refl(0, b.stream, largest);
        if (ours != zlib || ours != isal) {
            std::fprintf(stderr, "word-order CRC %08lx, zlib %08lx, ISA-L %08lx\n",
                         static_cast<unsigned long>(ours), static_cast<unsigned long>(zlib),
                         static_cast<unsigned long>(isal));
            std::abort();
        }
        return b;
    }();
    return made;
}

const std::uint8_t *streamAt(const benchmark::State &state) {
    return buffers().stream + crc_bench::offsetOf(state);
}

void zlibCrc32(benchmark::State &state) {
    const auto count = static_cast<uInt>(state.range(0));
    const std::uint8_t *data = streamAt(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32(0, data, count));
    }
    setBytes(state);
}

void isalCrc32(benchmark::State &state) {
    const auto count = static_cast<std::uint64_t>(state.range(0));
    const std::uint8_t *data = streamAt(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32_gzip_refl(0, data, count));
    }
    setBytes(state);
}

void bytewise(benchmark::State &state) {
    const auto count = static_cast<std::uint32_t>(state.range(0));
    const std::uint8_t *data = crc_bench::memory(crc_bench::offsetOf(state));
    for (auto _ : state) {
        benchmark::DoNotOptimize(checksum::crcFoldWordOrder(0xFFFFFFFFU, data, count));
    }
    setBytes(state);
}

// Reads the buffer and does nothing else: where memory, not arithmetic, sets
// the pace, no CRC can beat this.
void readOnly(benchmark::State &state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto *words =
        reinterpret_cast<const std::uint64_t *>(crc_bench::memory(crc_bench::offsetOf(state)));
    for (auto _ : state) {
        std::uint64_t sum[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i + 4 <= count / 8; i += 4) {
            for (int j = 0; j < 4; ++j) {
                sum[j] ^= words[i + static_cast<std::size_t>(j)];
            }
        }
        benchmark::DoNotOptimize(sum[0] ^ sum[1] ^ sum[2] ^ sum[3]);
    }
    setBytes(state);
}

} // namespace

const std::uint8_t *crc_bench::memory(std::size_t offset) { return buffers().memory + offset; }

// Every size at a 64-byte-aligned buffer and at offset 16, where a buffer
// from std::vector or malloc starts; loads that straddle lines cost some
// paths far more than others.
void crc_bench::sizes(benchmark::internal::Benchmark *b) {
    b->ArgNames({"bytes", "offset"});
    for (std::int64_t size :
         {std::int64_t{64}, std::int64_t{256}, std::int64_t{1} << 10, std::int64_t{4} << 10,
          std::int64_t{64} << 10, std::int64_t{1} << 20, std::int64_t{64} << 20}) {
        for (std::int64_t offset : {0, 16}) {
            b->Args({size, offset});
        }
    }
}

int main(int argc, char **argv) {
    benchmark::RegisterBenchmark("zlib", zlibCrc32)->Apply(crc_bench::sizes);
    benchmark::RegisterBenchmark("isal", isalCrc32)->Apply(crc_bench::sizes);
    const std::string active = checksum::registerFastBenchmarks(true);
    checksum_o2::registerFastBenchmarks(false);
    crc_bench::registerSharedBenchmarks();
    benchmark::RegisterBenchmark("bytewise", bytewise)->Apply(crc_bench::sizes);
    benchmark::RegisterBenchmark("read-only", readOnly)->Apply(crc_bench::sizes);
    // For crc_ratios.py: the kernels in the table's order, and the one chosen.
    std::string kernels;
    for (int index = 0; index < checksum::crcKernelCount; ++index) {
        kernels += std::string(index == 0 ? "" : ",") +
                   checksum::crcKernelName(static_cast<checksum::CrcKernel>(index));
    }
    benchmark::AddCustomContext("crc_kernels", kernels);
    benchmark::AddCustomContext("crc_dispatcher_runs", active);
#if defined(__clang__)
    benchmark::AddCustomContext("compiler", "Clang " __clang_version__);
#elif defined(__GNUC__)
    benchmark::AddCustomContext("compiler", "GCC " __VERSION__);
#endif
    std::printf("dispatcher runs %s\n", active.c_str());
    buffers();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
