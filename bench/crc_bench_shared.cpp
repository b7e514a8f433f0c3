// The installable library's C entry, rawbytes_crc_fold, called as a program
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

} // namespace

crc_bench::Path crc_bench::sharedPath() {
    void *library = dlopen(RAWBYTES_CRC_SHARED, RTLD_NOW | RTLD_LOCAL);
    void *symbol = library == nullptr ? nullptr : dlsym(library, "rawbytes_crc_fold");
    if (symbol == nullptr) {
        std::fprintf(stderr, "cannot load rawbytes_crc_fold from %s: %s\n", RAWBYTES_CRC_SHARED,
                     dlerror());
        std::abort();
    }
    sharedFold = reinterpret_cast<SharedFold>(symbol);
    return {"shared-c-api",
            [](benchmark::State &state) {
                timeFold(
                    state,
                    [](std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
                        return sharedFold(reg, data, count);
                    },
                    false);
            },
            false};
}
