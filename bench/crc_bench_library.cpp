// The fast library's paths: the dispatcher, every kernel of the table, and
// (for the library the project builds) each carry-less kernel's main loop
// alone, its ceiling, and that loop without the reversal, the port's. Compiled twice: for crc_fast,
// and for the same library built at -O2 (crc_fast_o2), whose namespace the build renames (checksum
// -> checksum_o2) so that both live in one program and are timed in the same interleaved rounds;
// CRC_BENCH_SUFFIX then marks its paths.
#include "crc_bench_common.h"
#include "crc_fast.h"

#include <string>

#ifndef CRC_BENCH_SUFFIX
#define CRC_BENCH_SUFFIX ""
#endif

namespace checksum {
namespace {

void dispatcher(benchmark::State &state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::uint8_t *data = crc_bench::memory(crc_bench::offsetOf(state));
    for (auto _ : state) {
        benchmark::DoNotOptimize(crcFoldWordOrderFast(0xFFFFFFFFU, data, count));
    }
    crc_bench::setBytes(state);
}

void run(benchmark::State &state, CrcFoldFunction fold) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::uint8_t *data = crc_bench::memory(crc_bench::offsetOf(state));
    for (auto _ : state) {
        benchmark::DoNotOptimize(fold(0xFFFFFFFFU, data, count));
    }
    crc_bench::setBytes(state);
}

void unavailable(benchmark::State &state) { state.SkipWithError("not available on this CPU"); }

} // namespace

// Returns the kernel the dispatcher runs.
const char *registerFastBenchmarks(bool withLoops) {
    const std::string suffix = CRC_BENCH_SUFFIX;
    benchmark::RegisterBenchmark(("dispatcher" + suffix).c_str(), dispatcher)
        ->Apply(crc_bench::sizes);
    for (int index = 0; index < crcKernelCount; ++index) {
        const auto kernel = static_cast<CrcKernel>(index);
        const std::string name = crcKernelName(kernel);
        const CrcFoldFunction fold = crcKernelFold(kernel);
        if (fold == nullptr) {
            benchmark::RegisterBenchmark((name + suffix).c_str(), unavailable)
                ->Apply(crc_bench::sizes);
        } else {
            benchmark::RegisterBenchmark((name + suffix).c_str(), run, fold)
                ->Apply(crc_bench::sizes);
        }
        if (!withLoops) {
            continue;
        }
        const struct {
            const char *suffix;
            CrcFoldFunction loop;
        } loops[] = {{"-loop", crcKernelLoopOnly(kernel)}, {"-plain", crcKernelPlainLoop(kernel)}};
        for (const auto &loop : loops) {
            if (loop.loop != nullptr) {
                benchmark::RegisterBenchmark((name + loop.suffix + suffix).c_str(), run, loop.loop)
                    ->Apply(crc_bench::sizes);
            }
        }
    }
    return crcKernelName(crcActiveKernel());
}

} // namespace checksum
