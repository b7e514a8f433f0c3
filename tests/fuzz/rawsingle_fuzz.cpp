// rawsingle under libFuzzer: every decoded call is checked against the
// refusal order derived afresh here, and every accepted one against a
// widening of the single's bits done in integers only.
#include "fuzz_call.h"
#include "single_reference.h"

namespace {

// The class is tested before the size, so an empty argument of a refused class gets the class
// message. Neither nlhs nor any argument after the first affects the prediction.
fuzzcall::Prediction predict(const fuzzcall::Call &call) {
    fuzzcall::Prediction p;
    if (call.args.empty()) {
        p.message = "One input argument required.";
        return p;
    }
    const fuzzcall::Arg &x = call.args[0];
    const bool elementData =
        x.classid == 3 || x.classid == 4 || (x.classid >= 6 && x.classid <= 15);
    if (!elementData) {
        p.message = "Input argument should be numeric, logical or char.";
    } else if (x.stored * fuzzcall::elementBytes(x.classid) < 4) {
        // Bytes count here, not elements: a 1x3 uint8 holds 3 and is refused, while a 1x2 char
        // holds 4 and passes. A sparse argument counts its stored elements, at least one, so even
        // a 0x0 sparse double has 8 bytes and is accepted.
        p.message = "Input argument should hold at least four bytes.";
    }
    return p;
}

void checkAccepted(const fuzzcall::Call &call, const host::CallResult &r,
                   const fuzzcall::Prediction &) {
    const mxArray *out = fuzzcall::checkScalarResult(call, r, mxDOUBLE_CLASS);
    const auto *data = reinterpret_cast<const std::uint8_t *>(mxGetPr(call.args[0].array));
    // The first byte in memory is the most significant, whatever the host's byte order: 3F 80 00
    // 00 becomes 0x3F800000. The predicted minimum of four bytes keeps these reads in bounds.
    const std::uint32_t single = static_cast<std::uint32_t>(data[0]) << 24 |
                                 static_cast<std::uint32_t>(data[1]) << 16 |
                                 static_cast<std::uint32_t>(data[2]) << 8 | data[3];
    std::uint64_t bits = 0;
    // Comparing bit patterns rather than doubles tells -0 from +0 and lets NaN results be checked,
    // since a NaN never compares equal to itself.
    std::memcpy(&bits, mxGetPr(out), sizeof bits);
    const std::uint64_t want = referenceWidening(single);
    char detail[96];
    std::snprintf(detail, sizeof detail, ": %08x gave %016llx, expected %016llx",
                  static_cast<unsigned int>(single), static_cast<unsigned long long>(bits),
                  static_cast<unsigned long long>(want));
    fuzzcall::require(bits == want, fuzzcall::describe(call) + detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *input, size_t size) {
    return fuzzcall::fuzzGateway(input, size, predict, checkAccepted);
}
