// Throughput of the word-order CRC kernels, the dispatcher and the standard
// CRC-32 beside zlib's crc32 and ISA-L's crc32_gzip_refl over the same
// stream, with the ceilings and the -O2 build of the library
// (crc_bench_library.cpp).
//
//   crc_bench [--full] [--cpu=N] [Google Benchmark's flags]
//
// By default a short run: 5 rounds of each case back to back, the cases of
// one size and alignment next to each other, one line per case as it ends.
// --full: every path (each kernel's -O2 build and every kernel's loops too),
// 21 rounds interleaved at random, so that a noisy neighbour hurts every path
// alike. Either way each case keeps its best round. The process pins itself
// to one CPU (--cpu, or the last one it may run on), as taskset would. Flags
// of Google Benchmark's given here come after these defaults, and win.
#include "crc_bench_common.h"
#include "crc_cpu.h"
#include "crc_engine.h"
#include "crc_fast.h"

#include <benchmark/benchmark.h>
#include <isa-l/crc.h>
#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace checksum {
std::vector<crc_bench::Path> fastPaths(bool withLoops);
} // namespace checksum
namespace checksum_o2 {
std::vector<crc_bench::Path> fastPaths(bool withLoops);
} // namespace checksum_o2

namespace {

using crc_bench::largest;

// One random buffer in memory order, and the same bytes as the stream they
// stand for (each 4-byte group reversed) for zlib, ISA-L and the standard
// CRC-32, which take the finished CRC where ours takes the raw register.
// Both start at a 64-byte boundary, with room for every offset.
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
        const std::uint32_t standard =
            checksum::crcFinish(checksum::crcFoldStandardFast(0xFFFFFFFFU, b.stream, largest));
        const auto zlib =
            static_cast<std::uint32_t>(crc32(0, b.stream, static_cast<uInt>(largest)));
        const std::uint32_t isal = crc32_gzip_refl(0, b.stream, largest);
        if (ours != zlib || ours != isal || standard != zlib) {
            std::fprintf(stderr, "word-order CRC %08lx, standard %08lx, zlib %08lx, ISA-L %08lx\n",
                         static_cast<unsigned long>(ours), static_cast<unsigned long>(standard),
                         static_cast<unsigned long>(zlib), static_cast<unsigned long>(isal));
            std::abort();
        }
        return b;
    }();
    return made;
}

// A plain read of the buffer with the widest loads the CPU has, eight
// registers summed by exclusive-or, nothing else: where memory, not
// arithmetic, sets the pace, no CRC can beat it. count: a multiple of 64.
// Inlined into each width's function, which is compiled for that width.
// By reference: a wide vector returned by value would change the ABI.
template <class Block>
__attribute__((always_inline)) inline void xorBlock(Block &sum, const std::uint8_t *p) {
    Block block;
    std::memcpy(&block, p, sizeof block);
    sum ^= block;
}

// Eight named registers, not an array, which GCC would keep on the stack.
template <class Block>
__attribute__((always_inline)) inline std::uint64_t readBlocks(const std::uint8_t *data,
                                                               std::size_t count) {
    constexpr std::size_t w = sizeof(Block);
    Block s0{}, s1{}, s2{}, s3{}, s4{}, s5{}, s6{}, s7{};
    std::size_t i = 0;
    for (; i + 8 * w <= count; i += 8 * w) {
        const std::uint8_t *p = data + i;
        xorBlock(s0, p);
        xorBlock(s1, p + w);
        xorBlock(s2, p + 2 * w);
        xorBlock(s3, p + 3 * w);
        xorBlock(s4, p + 4 * w);
        xorBlock(s5, p + 5 * w);
        xorBlock(s6, p + 6 * w);
        xorBlock(s7, p + 7 * w);
    }
    for (; i < count; i += w) {
        xorBlock(s0, data + i);
    }
    const Block sum = s0 ^ s1 ^ s2 ^ s3 ^ s4 ^ s5 ^ s6 ^ s7;
    return sum[0];
}

using Block128 = std::uint64_t __attribute__((vector_size(16)));
std::uint64_t read128(const std::uint8_t *data, std::size_t count) {
    return readBlocks<Block128>(data, count);
}

#if defined(__x86_64__) || defined(__i386__)
using Block256 = std::uint64_t __attribute__((vector_size(32)));
using Block512 = std::uint64_t __attribute__((vector_size(64)));
__attribute__((target("avx2"))) std::uint64_t read256(const std::uint8_t *data, std::size_t count) {
    return readBlocks<Block256>(data, count);
}
__attribute__((target("avx512f"))) std::uint64_t read512(const std::uint8_t *data,
                                                         std::size_t count) {
    return readBlocks<Block512>(data, count);
}
#endif

struct Reader {
    std::uint64_t (*read)(const std::uint8_t *, std::size_t);
    int bits;
};

Reader widestReader() {
    const checksum::CpuFeatures &cpu = checksum::cpuFeatures();
#if defined(__x86_64__) || defined(__i386__)
    // The library's probe: it also asks whether the system saves the wide
    // registers. It knows nothing where the library has no carry-less kernels.
    if (cpu.avx512f && cpu.osSavesZmm) {
        return {read512, 512};
    }
    if (cpu.avx2 && cpu.osSavesYmm) {
        return {read256, 256};
    }
#endif
    static_cast<void>(cpu);
    return {read128, 128};
}

std::vector<crc_bench::Path> basePaths() {
    return {{"zlib",
             [](benchmark::State &state) {
                 crc_bench::timeFold(
                     state,
                     [](std::uint32_t, const std::uint8_t *data, std::size_t count) {
                         return static_cast<std::uint32_t>(
                             crc32(0, data, static_cast<uInt>(count)));
                     },
                     true);
             },
             false},
            {"isal",
             [](benchmark::State &state) {
                 crc_bench::timeFold(
                     state,
                     [](std::uint32_t, const std::uint8_t *data, std::size_t count) {
                         return crc32_gzip_refl(0, data, count);
                     },
                     true);
             },
             false}};
}

std::vector<crc_bench::Path> referencePaths() {
    static const Reader reader = widestReader();
    return {{"bytewise",
             [](benchmark::State &state) {
                 crc_bench::timeFold(
                     state,
                     [](std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
                         return checksum::crcFoldWordOrder(reg, data,
                                                           static_cast<std::uint32_t>(count));
                     },
                     false);
             },
             false},
            {"read-only",
             [](benchmark::State &state) {
                 crc_bench::timeFold(
                     state,
                     [](std::uint32_t, const std::uint8_t *data, std::size_t count) {
                         return static_cast<std::uint32_t>(reader.read(data, count));
                     },
                     false);
             },
             false}};
}

// Pins the process to one CPU, as taskset -c would; returns it, or -1.
int pinToOneCpu(int wanted) {
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return -1;
    }
    std::size_t cpu = CPU_SETSIZE;
    if (wanted < 0) {
        // The last one: the first ones take most of the interrupts.
        for (std::size_t index = 0; index < CPU_SETSIZE; ++index) {
            if (CPU_ISSET(index, &allowed)) {
                cpu = index;
            }
        }
    } else if (wanted < CPU_SETSIZE) {
        cpu = static_cast<std::size_t>(wanted);
    }
    if (cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) {
        return -1;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0 ? static_cast<int>(cpu) : -1;
#else
    static_cast<void>(wanted);
    return -1;
#endif
}

const char *vendorName(checksum::CpuVendor vendor) {
    switch (vendor) {
    case checksum::CpuVendor::intel:
        return "intel";
    case checksum::CpuVendor::amd:
        return "amd";
    case checksum::CpuVendor::hygon:
        return "hygon";
    default:
        return "other";
    }
}

// One line per case as its rounds end: its best round in GB/s and, beside
// ISA-L, the ratio to ISA-L's best at the same size and alignment (ISA-L
// runs first in each group). Replaces Google Benchmark's console output,
// whose every round is a line.
class CaseLines : public benchmark::BenchmarkReporter {
  public:
    bool ReportContext(const Context &) override { return true; }

    void ReportRuns(const std::vector<Run> &runs) override {
        double best = 0;
        std::string name;
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            const auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end()) {
                best = std::max(best, static_cast<double>(found->second.value));
                name = run.run_name.str();
            }
        }
        if (name.empty()) {
            return;
        }
        const std::size_t slash = name.find('/');
        const std::string path = name.substr(0, slash);
        const std::string where = name.substr(slash + 1);
        if (path == "isal") {
            isal_[where] = best;
        }
        std::printf("%-28s %-26s %8.2f GB/s", path.c_str(), where.c_str(), best / 1e9);
        const auto base = isal_.find(where);
        if (path != "isal" && base != isal_.end() && base->second > 0) {
            std::printf("  %5.2fx ISA-L", best / base->second);
        }
        std::printf("\n");
        std::fflush(stdout);
    }

  private:
    std::map<std::string, double> isal_;
};

} // namespace

const std::uint8_t *crc_bench::memory(std::size_t offset) { return buffers().memory + offset; }
const std::uint8_t *crc_bench::stream(std::size_t offset) { return buffers().stream + offset; }

crc_bench::Path crc_bench::pointerPath(std::string name,
                                       std::uint32_t (*fold)(std::uint32_t, const std::uint8_t *,
                                                             std::size_t),
                                       bool full) {
    return {std::move(name), [fold](benchmark::State &state) { timeFold(state, fold, false); },
            full};
}

int main(int argc, char **argv) {
    bool full = false;
    int wantedCpu = -1;
    std::vector<char *> args = {argv[0]};
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--full") == 0) {
            full = true;
        } else if (std::strncmp(argv[index], "--cpu=", 6) == 0) {
            wantedCpu = std::atoi(argv[index] + 6);
        } else {
            args.push_back(argv[index]);
        }
    }
    // Google Benchmark keeps the last of a flag given twice.
    static char repetitions[] = "--benchmark_repetitions=5";
    static char repetitionsFull[] = "--benchmark_repetitions=21";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char minTime[] = "--benchmark_min_time=0.05";
    std::vector<char *> defaults = {full ? repetitionsFull : repetitions, minTime};
    if (full) {
        defaults.push_back(interleave);
    }
    args.insert(args.begin() + 1, defaults.begin(), defaults.end());

    const int cpu = pinToOneCpu(wantedCpu);
    std::vector<crc_bench::Path> paths = basePaths();
    for (auto &list : {checksum::fastPaths(true), checksum_o2::fastPaths(false),
                       std::vector<crc_bench::Path>{crc_bench::sharedPath()}, referencePaths()}) {
        for (const auto &path : list) {
            if (full || !path.full) {
                paths.push_back(path);
            }
        }
    }
    // Each size and alignment a group of every path, in that order, so that
    // the paths compared with each other run close together in time; at a
    // 64-byte boundary and at offset 16, where a buffer from std::vector or
    // malloc starts, since loads that straddle lines cost some paths more.
    for (std::int64_t size :
         {std::int64_t{64}, std::int64_t{256}, std::int64_t{1} << 10, std::int64_t{4} << 10,
          std::int64_t{64} << 10, std::int64_t{1} << 20, std::int64_t{64} << 20}) {
        for (std::int64_t offset : {0, 16}) {
            for (const auto &path : paths) {
                benchmark::RegisterBenchmark(path.name.c_str(), path.run)
                    ->ArgNames({"bytes", "offset"})
                    ->Args({size, offset});
            }
        }
    }
    // For crc_ratios.py and bench_plot.py: the kernels this CPU runs in the
    // table's order, the one chosen, and the CPU.
    std::string kernels;
    for (int index = 0; index < checksum::crcKernelCount; ++index) {
        const auto kernel = static_cast<checksum::CrcKernel>(index);
        if (checksum::crcKernelAvailable(kernel)) {
            kernels += std::string(kernels.empty() ? "" : ",") + checksum::crcKernelName(kernel);
        }
    }
    const std::string active = checksum::crcKernelName(checksum::crcActiveKernel());
    const checksum::CpuFeatures &features = checksum::cpuFeatures();
    const Reader reader = widestReader();
    benchmark::AddCustomContext("crc_kernels", kernels);
    benchmark::AddCustomContext("crc_dispatcher_runs", active);
    benchmark::AddCustomContext("cpu_vendor", vendorName(features.vendor));
    benchmark::AddCustomContext("cpu_family", std::to_string(features.family));
    benchmark::AddCustomContext("cpu_model", std::to_string(features.model));
    benchmark::AddCustomContext("pinned_cpu", std::to_string(cpu));
    benchmark::AddCustomContext("read_only_bits", std::to_string(reader.bits));
    benchmark::AddCustomContext("bench_run", full ? "full" : "short");
#if defined(__clang__)
    benchmark::AddCustomContext("compiler", "Clang " __clang_version__);
#elif defined(__GNUC__)
    benchmark::AddCustomContext("compiler", "GCC " __VERSION__);
#endif
    std::printf("crc_bench, %s run: %s rounds a case, best kept; %s; the dispatcher runs %s; "
                "the plain read uses %d-bit loads\n",
                full ? "full" : "short", full ? "21 interleaved" : "5 back-to-back",
                cpu >= 0 ? ("pinned to CPU " + std::to_string(cpu)).c_str() : "not pinned",
                active.c_str(), reader.bits);
    // Debian's libbenchmark is built with its own checks on, and its console
    // output then warns that timings may suffer. The checks run between timed
    // batches only: the timed loop is inline from the header, compiled here
    // with this build's flags. This program prints its own lines instead.
    std::printf("(Google Benchmark's library may report a DEBUG build in the JSON: its checks "
                "run between timed batches, not in the timed loop)\n");
    std::fflush(stdout);
    buffers();
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    CaseLines lines;
    benchmark::RunSpecifiedBenchmarks(&lines);
    benchmark::Shutdown();
    return 0;
}
