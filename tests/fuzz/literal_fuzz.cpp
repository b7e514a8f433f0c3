// The argument literal parser under libFuzzer: any text either makes one
// array or says why not, and leaves no other array alive either way. A made
// array is read in full, so a shape that claims more than its blocks hold
// shows up under AddressSanitizer, and a sparse array's indices must describe
// its stored nonzeros.
#include "fuzz_call.h"

#include <cmath>

namespace {

// Rendering lists every element; bigger arrays are only checked for shape.
constexpr std::uint64_t maxRenderedBytes = 1U << 16;

void checkSparse(const mxArray *array, const std::string &text) {
    const size_t m = mxGetM(array);
    const size_t n = mxGetN(array);
    const mwIndex *ir = mxGetIr(array);
    const mwIndex *jc = mxGetJc(array);
    fuzzcall::require(ir != nullptr && jc != nullptr, text + ": sparse without indices");
    fuzzcall::require(mxGetNzmax(array) >= 1, text + ": nzmax below 1");
    fuzzcall::require(jc[0] == 0 && jc[n] <= mxGetNzmax(array), text + ": column starts");
    const auto *real = reinterpret_cast<const unsigned char *>(mxGetPr(array));
    const auto *imag = reinterpret_cast<const unsigned char *>(mxGetPi(array));
    for (size_t j = 0; j < n; ++j) {
        fuzzcall::require(jc[j] <= jc[j + 1], text + ": column starts decrease");
        for (mwIndex k = jc[j]; k < jc[j + 1]; ++k) {
            fuzzcall::require(ir[k] < m && (k == jc[j] || ir[k - 1] < ir[k]),
                              text + ": rows out of order");
            bool nonzero = false;
            if (mxGetClassID(array) == mxLOGICAL_CLASS) {
                nonzero = real[k] == 1;
            } else {
                double re = 0.0;
                double im = 0.0;
                std::memcpy(&re, real + k * sizeof re, sizeof re);
                if (imag != nullptr) {
                    std::memcpy(&im, imag + k * sizeof im, sizeof im);
                }
                nonzero = re != 0.0 || im != 0.0 || std::isnan(re) || std::isnan(im);
            }
            fuzzcall::require(nonzero, text + ": a stored element is zero");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *input, size_t size) {
    const std::string text(reinterpret_cast<const char *>(input), size);
    std::string error;
    mxArray *array = host::createFromLiteral(text, error);
    if (array == nullptr) {
        fuzzcall::require(!error.empty(), "refused without a reason: " + text);
    } else {
        fuzzcall::require(error.empty(), "made an array and an error: " + text);
        fuzzcall::require(mxhostCountSince(0) == 1, "more than one array made: " + text);
        const bool sparse = mxIsSparse(array);
        if (sparse && mxGetN(array) <= maxRenderedBytes) {
            checkSparse(array, text);
        }
        const std::uint64_t stored =
            sparse ? mxGetNzmax(array) : std::uint64_t{mxGetM(array)} * mxGetN(array);
        if (stored * mxGetElementSize(array) <= maxRenderedBytes &&
            (!sparse || mxGetN(array) <= maxRenderedBytes)) {
            fuzzcall::require(!host::render(array).empty(), "nothing rendered: " + text);
        }
        mxDestroyArray(array);
    }
    fuzzcall::require(mxhostCountSince(0) == 0, "arrays left alive: " + text);
    return 0;
}
