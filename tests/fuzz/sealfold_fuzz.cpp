// sealfold under libFuzzer: every decoded call is checked against the
// refusal order derived afresh here, and every accepted one against a
// bit-at-a-time CRC-32 and a trace built independently of the gateway.
#include "fuzz_call.h"

#include <cinttypes>

namespace {

using fuzzcall::Arg;

constexpr int uint8Class = 9;
constexpr int uint32Class = 13;
// Accepted calls longer than this are only made when refused: a trace line
// per byte would keep one input running for minutes.
constexpr std::uint64_t maxTracedBytes = 1U << 16;

// Carries the byte count from predict to checkAccepted; fuzzGateway itself reads only the base
// part.
struct Expected : fuzzcall::Prediction {
    std::uint64_t bytes = 0;
};

// The order of the checks is part of what is tested: a call with several faults must be refused
// with the message of the first one met here.
Expected predict(const fuzzcall::Call &call) {
    Expected e;
    if (call.args.size() != 2) {
        e.message = "Two inputs required.";
        return e;
    }
    if (call.nlhs > 1) {
        e.message = "Too many output arguments.";
        return e;
    }
    const Arg &data = call.args[0];
    const Arg &init = call.args[1];
    if (data.classid != uint8Class && data.classid != uint32Class) {
        e.message = "First input argument is not an unsigned integer.";
        return e;
    }
    if (init.classid != uint32Class) {
        e.message = "Second input argument is not in uint32 precision.";
        return e;
    }
    // A 0x0 argument is refused here, but 1x0 and 0x1 pass and go on as zero bytes of data.
    if (data.m != 1 && data.n != 1) {
        e.message = "Input data should be a scalar or vector.";
        return e;
    }
    // One dimension is 1 by now, so the product is just the other one and cannot overflow.
    const std::uint64_t elements = data.m * data.n;
    if (data.classid == uint8Class && elements % 4 != 0) {
        e.message = "Input data length should be a multiple of four bytes.";
        return e;
    }
    // The 64-bit product keeps sizes past the limit visible: 0x40000000 uint32 elements give
    // 0x100000000 bytes and are refused, while 0x3FFFFFFF give 0xFFFFFFFC and pass.
    e.bytes = elements * (data.classid == uint32Class ? 4U : 1U);
    if (e.bytes > 0xFFFFFFFFU) {
        e.message = "Input data should hold at most 4294967295 bytes.";
        return e;
    }
    if (init.m * init.n == 0) {
        e.message = "Second input argument should not be empty.";
    }
    // Only a call expected to succeed is skipped for its length; an oversized one due for refusal
    // is still made, as it should print nothing.
    e.moot = e.message == nullptr && e.bytes > maxTracedBytes;
    return e;
}

// Works on the raw register, low bit first. The starting value and the final complement are left
// to the caller.
std::uint32_t crcBitwise(std::uint32_t reg, std::uint8_t byte) {
    reg ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
        reg = (reg & 1U) != 0 ? (reg >> 1) ^ 0xEDB88320U : reg >> 1;
    }
    return reg;
}

std::string hex(const char *format, std::uint32_t value) {
    char line[32];
    std::snprintf(line, sizeof line, format, value);
    return line;
}

void checkAccepted(const fuzzcall::Call &call, const host::CallResult &r, const Expected &e) {
    const std::uint64_t bytes = e.bytes;
    const mxArray *out = fuzzcall::checkScalarResult(call, r, mxUINT32_CLASS);
    const auto *data = reinterpret_cast<const std::uint8_t *>(mxGetPr(call.args[0].array));
    std::uint32_t init = 0;
    std::memcpy(&init, mxGetPr(call.args[1].array), sizeof init);

    std::string trace = hex("cp_size %08" PRIx32 "\n", static_cast<std::uint32_t>(bytes));
    trace += hex("crc %08" PRIx32 "\n", init);
    std::uint32_t reg = init;
    // Each group of four memory bytes goes in last byte first.
    for (std::uint64_t group = 0; group < bytes; group += 4) {
        // The test runs before the decrement takes effect in the body, so the unsigned index
        // visits 3, 2, 1, 0 and stops without wrapping. Since bytes is a multiple of four, the
        // last group is whole.
        for (std::uint64_t i = 4; i-- > 0;) {
            const std::uint8_t byte = data[group + i];
            trace += hex("cp %02" PRIx32 "\n", byte);
            reg = crcBitwise(reg, byte);
        }
    }
    const std::string what = fuzzcall::describe(call);
    fuzzcall::require(r.printed == trace, what + ": trace\n" + r.printed + "expected\n" + trace);
    // With no data the register is still init, so the result is its complement and the trace has
    // just the two header lines.
    const std::uint32_t finished = ~reg;
    const auto *result = reinterpret_cast<const std::uint8_t *>(mxGetPr(out));
    for (int k = 0; k < 4; ++k) {
        // The result is stored most significant byte first on any host: 0xB2EF92DA must lie in
        // memory as B2 EF 92 DA.
        const auto want = static_cast<std::uint8_t>(finished >> (24 - 8 * k));
        fuzzcall::require(result[k] == want, what + ": result byte " + std::to_string(k) + " is " +
                                                 hex("%02" PRIx32, result[k]) + ", expected " +
                                                 hex("%02" PRIx32, want));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *input, size_t size) {
    return fuzzcall::fuzzGateway(input, size, predict, checkAccepted);
}
