// The installed library's C entry, rawbytes_crc_fold, called as a program
// that links librawbytes-crc.so calls it: through the shared library, here
// loaded with dlopen so that the static copy linked into this benchmark
// cannot stand in for it.
#include "crc_bench_common.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

using SharedFold = std::uint32_t (*)(std::uint32_t, const void *, std::size_t);

SharedFold sharedFold = nullptr;

void sharedCApi(benchmark::State &state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::uint8_t *data = crc_bench::memory(crc_bench::offsetOf(state));
    for (auto _ : state) {
        benchmark::DoNotOptimize(sharedFold(0xFFFFFFFFU, data, count));
    }
    crc_bench::setBytes(state);
}

} // namespace

namespace crc_bench {

void registerSharedBenchmarks() {
    void *library = dlopen(RAWBYTES_CRC_SHARED, RTLD_NOW | RTLD_LOCAL);
    void *symbol = library == nullptr ? nullptr : dlsym(library, "rawbytes_crc_fold");
    if (symbol == nullptr) {
        std::fprintf(stderr, "cannot load rawbytes_crc_fold from %s: %s\n", RAWBYTES_CRC_SHARED,
                     dlerror());
        std::abort();
    }
    sharedFold = reinterpret_cast<SharedFold>(symbol);
    benchmark::RegisterBenchmark("shared-c-api", sharedCApi)->Apply(sizes);
}

} // namespace crc_bench
