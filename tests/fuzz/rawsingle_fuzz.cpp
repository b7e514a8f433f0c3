// rawsingle under libFuzzer: every decoded call is checked against the
// refusal order derived afresh here, and every accepted one against a
// widening of the single's bits done in integers only.
#include "fuzz_call.h"

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

namespace {

const char *predict(const fuzzcall::Call &call) {
    if (call.args.empty()) {
        return "One input argument required.";
    }
    const fuzzcall::Arg &x = call.args[0];
    const bool elementData =
        x.classid == 3 || x.classid == 4 || (x.classid >= 6 && x.classid <= 15);
    if (!elementData) {
        return "Input argument should be numeric, logical or char.";
    }
    if (x.m * x.n * fuzzcall::elementBytes(x.classid) < 4) {
        return "Input argument should hold at least four bytes.";
    }
    return nullptr;
}

// IEEE-754 binary32 to binary64 on the bit patterns: rebias the exponent,
// normalise subnormals, keep NaN payloads with the quiet bit set.
std::uint64_t widen(std::uint32_t single) {
    const std::uint64_t sign = static_cast<std::uint64_t>(single >> 31) << 63;
    const std::uint32_t exponent = (single >> 23) & 0xFFU;
    std::uint64_t fraction = single & 0x7FFFFFU;
    if (exponent == 0xFF) {
        const std::uint64_t quiet = fraction != 0 ? std::uint64_t{1} << 51 : 0;
        return sign | std::uint64_t{0x7FF} << 52 | quiet | fraction << 29;
    }
    if (exponent == 0) {
        if (fraction == 0) {
            return sign;
        }
        // f * 2^-149 with the top set bit at p is 1.x * 2^(p - 149).
        int top = 22;
        while ((fraction >> top) == 0) {
            --top;
        }
        const auto biased = static_cast<std::uint64_t>(top - 149 + 1023);
        fraction = (fraction << (52 - top)) & ((std::uint64_t{1} << 52) - 1);
        return sign | biased << 52 | fraction;
    }
    return sign | static_cast<std::uint64_t>(exponent - 127U + 1023U) << 52 | fraction << 29;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *input, size_t size) {
    fuzzcall::Input in(input, size);
    fuzzcall::Call call;
    if (!fuzzcall::decode(in, call)) {
        return -1; // moot: keep it out of the corpus
    }
    const char *message = predict(call);
    mexhost::CallResult r = mexhost::callGateway(mexFunction, call.nlhs, call.arrays());
    if (message != nullptr) {
        fuzzcall::checkRefused(call, r, message);
    } else {
        const mxArray *out = fuzzcall::checkScalarResult(call, r, mxDOUBLE_CLASS);
        const auto *data = reinterpret_cast<const std::uint8_t *>(mxGetPr(call.args[0].array));
        const std::uint32_t single = static_cast<std::uint32_t>(data[0]) << 24 |
                                     static_cast<std::uint32_t>(data[1]) << 16 |
                                     static_cast<std::uint32_t>(data[2]) << 8 | data[3];
        std::uint64_t bits = 0;
        std::memcpy(&bits, mxGetPr(out), sizeof bits);
        const std::uint64_t want = widen(single);
        char detail[96];
        std::snprintf(detail, sizeof detail, ": %08x gave %016llx, expected %016llx",
                      static_cast<unsigned int>(single), static_cast<unsigned long long>(bits),
                      static_cast<unsigned long long>(want));
        fuzzcall::require(bits == want, fuzzcall::describe(call) + detail);
    }
    fuzzcall::finish(r, call);
    return 0;
}
