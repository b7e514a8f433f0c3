// The fast library's paths: the dispatcher, the standard CRC-32, every kernel
// this CPU runs, and (for the library the project builds) each carry-less
// kernel's main loop alone, its ceiling, and that loop without the reversal,
// the port's. Compiled twice: for crc_fast, and for the same library built at
// -O2 (crc_fast_o2), whose namespace the build renames (checksum ->
// checksum_o2) so that both live in one program and are timed in the same
// run; CRC_BENCH_SUFFIX then marks its paths.
#include "crc_bench_common.h"
#include "crc_fast.h"

#include <string>
#include <vector>

#ifndef CRC_BENCH_SUFFIX
#define CRC_BENCH_SUFFIX ""
#endif

namespace checksum {

// The paths, the dispatcher first; the kernels the CPU cannot run are left
// out. withLoops: the main loops alone too. The -O2 build's paths other than
// the dispatcher run only in the full run.
std::vector<crc_bench::Path> fastPaths(bool withLoops) {
    const std::string suffix = CRC_BENCH_SUFFIX;
    const bool o2 = !suffix.empty();
    // The inline entries as callers call them.
    std::vector<crc_bench::Path> paths = {
        {"dispatcher" + suffix,
         [](benchmark::State &state) {
             crc_bench::timeFold(
                 state,
                 [](std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
                     return crcFoldWordOrderFast(reg, data, count);
                 },
                 false);
         },
         false},
        {"standard" + suffix,
         [](benchmark::State &state) {
             crc_bench::timeFold(
                 state,
                 [](std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
                     return crcFoldStandardFast(reg, data, count);
                 },
                 true);
         },
         o2}};
    const CrcKernel active = crcActiveKernel();
    for (int index = 0; index < crcKernelCount; ++index) {
        const auto kernel = static_cast<CrcKernel>(index);
        const CrcFoldFunction fold = crcKernelFold(kernel);
        if (fold == nullptr) {
            continue;
        }
        const std::string name = crcKernelName(kernel);
        paths.push_back(crc_bench::pointerPath(name + suffix, fold, o2));
        if (!withLoops) {
            continue;
        }
        // The short run keeps the dispatcher's kernel's ceilings.
        const bool full = kernel != active;
        if (const CrcFoldFunction loop = crcKernelLoopOnly(kernel)) {
            paths.push_back(crc_bench::pointerPath(name + "-loop" + suffix, loop, full));
        }
        if (const CrcFoldFunction plain = crcKernelPlainLoop(kernel)) {
            paths.push_back(crc_bench::pointerPath(name + "-plain" + suffix, plain, full));
        }
    }
    return paths;
}

} // namespace checksum
