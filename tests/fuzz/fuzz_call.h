// One arbitrary gateway call decoded from a fuzz input, made through the
// stand-in host, and the checks every call shares. The input is read front to
// back; once it runs out every further byte reads as zero, so any input is a
// call and a short seed file describes one by hand:
//   [nrhs % 5] [nlhs % 5 - 1] then per argument:
//   [class % 20; 19 -> next byte + 19, a class no plug-in knows]
//   [shape: bits 0-2 pick 0x0 1x0 0x1 1x1 1xL Lx1 MxN huge; bit 3 complex;
//    bit 4 sparse, for a double or a real logical]
//   [L - 1 | M % 9, N % 9 | huge row]   [nzmax, when sparse]
//   then the real data, then the imaginary (each at most 4096 bytes; 4 for a
//   huge full argument). A sparse argument's data are its nzmax stored
//   elements (at least one), whatever its shape.
#ifndef TESTS_FUZZ_FUZZ_CALL_H
#define TESTS_FUZZ_FUZZ_CALL_H

#include "host.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The gateway under test: each gateway target links its plug-in's sources.
extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

namespace fuzzcall {

// Any mismatch is a finding: abort so libFuzzer keeps the input.
[[noreturn]] inline void fail(const std::string &what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

inline void require(bool ok, const std::string &what) {
    if (!ok) {
        fail(what);
    }
}

class Input {
  public:
    Input(const std::uint8_t *data, size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    void fill(std::uint8_t *out, size_t count) {
        const size_t take = count < size_ - pos_ ? count : size_ - pos_;
        if (take != 0) {
            std::memcpy(out, data_ + pos_, take);
        }
        pos_ += take;
    }

  private:
    const std::uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// Element sizes as the host defines them, written out again here so that a
// layer fault shows up as a mismatch rather than being copied.
inline std::uint64_t elementBytes(int classid) {
    switch (classid) {
    case 3:
    case 8:
    case 9:
        return 1; // logical, int8, uint8
    case 4:
    case 10:
    case 11:
        return 2; // char, int16, uint16
    case 7:
    case 12:
    case 13:
        return 4; // single, int32, uint32
    case 6:
    case 14:
    case 15:
        return 8; // double, int64, uint64
    case 1:
    case 2:
    case 16:
    case 17:
    case 18:
        return sizeof(void *); // one handle per element
    default:
        return 0;
    }
}

struct Arg {
    int classid = 0;
    std::uint64_t m = 0;
    std::uint64_t n = 0;
    bool complex = false;
    bool sparse = false;
    std::uint64_t stored = 0; // elements the data hold: m * n, or a sparse nzmax
    mxArray *array = nullptr;
};

// Lengths at and around the 32-bit byte-count limit and a matrix of the same
// size; their data pages are mapped but only the first few are ever touched.
struct Huge {
    std::uint64_t m;
    std::uint64_t n;
};
constexpr Huge hugeShapes[] = {
    {1, 0xFFFFFFFFU}, {0x100000000U, 1}, {1, 0x100000001U}, {0x40000000U, 1},
    {1, 0x3FFFFFFFU}, {0x40000001U, 1},  {2, 0x80000000U},  {0, 0x100000000U},
};
// Keeps a mapping within what the default overcommit heuristic grants.
constexpr std::uint64_t maxMappedBytes = std::uint64_t{1} << 33;
constexpr size_t maxFilledBytes = 4096;

struct Call {
    int nlhs = 0;
    std::vector<Arg> args;

    ~Call() {
        for (Arg &a : args) {
            mxDestroyArray(a.array);
        }
    }

    std::vector<mxArray *> arrays() const {
        std::vector<mxArray *> out;
        for (const Arg &a : args) {
            out.push_back(a.array);
        }
        return out;
    }
};

// Decodes the call and creates its arguments; false when an argument cannot
// be had (a huge one the system will not map), which makes the input moot.
inline bool decode(Input &in, Call &call) {
    const int nrhs = in.byte() % 5;
    call.nlhs = in.byte() % 5 - 1;
    call.args.resize(static_cast<size_t>(nrhs));
    for (Arg &a : call.args) {
        a.classid = in.byte() % 20;
        if (a.classid == 19) {
            a.classid = 19 + in.byte();
        }
        const std::uint8_t shape = in.byte();
        a.complex = (shape & 8U) != 0;
        switch (shape & 7U) {
        case 0:
            a.m = 0;
            a.n = 0;
            break;
        case 1:
            a.m = 1;
            a.n = 0;
            break;
        case 2:
            a.m = 0;
            a.n = 1;
            break;
        case 3:
            a.m = 1;
            a.n = 1;
            break;
        case 4:
            a.m = 1;
            a.n = in.byte() + 1U;
            break;
        case 5:
            a.m = in.byte() + 1U;
            a.n = 1;
            break;
        case 6:
            a.m = in.byte() % 9U;
            a.n = in.byte() % 9U;
            break;
        default: {
            const Huge &h = hugeShapes[in.byte() % (sizeof hugeShapes / sizeof hugeShapes[0])];
            a.m = h.m;
            a.n = h.n;
        }
        }
        a.sparse = (shape & 16U) != 0 && (a.classid == 6 || (a.classid == 3 && !a.complex));
        std::uint64_t mapped = 0;
        std::uint8_t nzmax = 0;
        if (a.sparse) {
            nzmax = in.byte();
            a.stored = nzmax > 0 ? nzmax : 1U; // the host makes room for one at least
            mapped = a.stored * (elementBytes(a.classid) + 8U) + (a.n + 1U) * 8U;
        } else {
            a.stored = a.m * a.n;
            mapped = a.stored * elementBytes(a.classid);
        }
        if (mapped > maxMappedBytes) {
            return false;
        }
        const mxComplexity flag = a.complex ? mxCOMPLEX : mxREAL;
        a.array = a.sparse
                      ? mxhostCreateSparse(static_cast<mxClassID>(a.classid), a.m, a.n, nzmax, flag)
                      : mxhostCreateArray(static_cast<mxClassID>(a.classid), a.m, a.n, flag);
        if (a.array == nullptr) {
            return false;
        }
        const std::uint64_t bytes = a.stored * elementBytes(a.classid);
        // A huge argument takes only its first four bytes from the input, so
        // the arguments after it still get theirs.
        const std::uint64_t limit = (shape & 7U) == 7U && !a.sparse ? 4U : maxFilledBytes;
        const auto fill = static_cast<size_t>(bytes < limit ? bytes : limit);
        in.fill(reinterpret_cast<std::uint8_t *>(mxGetPr(a.array)), fill);
        if (a.complex) {
            in.fill(reinterpret_cast<std::uint8_t *>(mxGetPi(a.array)), fill);
        }
    }
    return true;
}

inline std::string describe(const Call &call) {
    std::string text =
        "nlhs " + std::to_string(call.nlhs) + ", nrhs " + std::to_string(call.args.size());
    for (const Arg &a : call.args) {
        text += "; class " + std::to_string(a.classid) + " " + std::to_string(a.m) + "x" +
                std::to_string(a.n) + (a.complex ? " complex" : "") +
                (a.sparse ? " sparse storing " + std::to_string(a.stored) : "");
    }
    return text;
}

// What every refused call must look like: the predicted message, nothing
// printed, nothing left behind, every slot empty.
inline void checkRefused(const Call &call, const host::CallResult &r, const char *message) {
    const std::string what = describe(call);
    require(r.failed, what + ": accepted, expected \"" + message + "\"");
    require(r.error == message,
            what + ": message \"" + r.error + "\", expected \"" + message + "\"");
    require(r.printed.empty(), what + ": refused call printed \"" + r.printed + "\"");
    require(r.created == 0, what + ": refused call created " + std::to_string(r.created));
    for (const mxArray *slot : r.outputs) {
        require(slot == nullptr, what + ": refused call filled a slot");
    }
}

// An accepted call: one array in the first slot, of the given class and 1x1
// real, nothing else created and no other slot filled.
inline const mxArray *checkScalarResult(const Call &call, const host::CallResult &r,
                                        mxClassID classid) {
    const std::string what = describe(call);
    require(!r.failed, what + ": refused with \"" + r.error + "\"");
    require(r.created == 1, what + ": created " + std::to_string(r.created) + " arrays");
    const size_t slots = call.nlhs > 1 ? static_cast<size_t>(call.nlhs) : 1U;
    require(r.outputs.size() == slots, what + ": slot count");
    for (size_t i = 1; i < slots; ++i) {
        require(r.outputs[i] == nullptr, what + ": filled slot " + std::to_string(i));
    }
    const mxArray *out = r.outputs[0];
    require(out != nullptr, what + ": no result");
    require(mxGetClassID(out) == classid && mxGetM(out) == 1 && mxGetN(out) == 1 &&
                mxGetPi(out) == nullptr,
            what + ": result is " + host::describeShape(out));
    return out;
}

// Tears the call down and makes sure no array outlives it.
inline void finish(host::CallResult &r, Call &call) {
    host::releaseOutputs(r);
    for (Arg &a : call.args) {
        mxDestroyArray(a.array);
        a.array = nullptr;
    }
    require(mxhostCountSince(0) == 0, describe(call) + ": arrays left alive");
}

// What a target's model says of a call before it is made.
struct Prediction {
    const char *message = nullptr; // the refusal; null for an accepted call
    bool moot = false;             // not worth making, e.g. too slow to check
};

// One fuzz input as one gateway call: decoded, predicted, made, checked
// against the prediction, torn down. predict(call) returns a Prediction (or
// a type derived from it), which checkAccepted(call, result, prediction)
// gets for an accepted call. Returns -1, which keeps the input out of the
// corpus, when the call is moot.
template <class Predict, class CheckAccepted>
int fuzzGateway(const std::uint8_t *input, size_t size, Predict predict,
                CheckAccepted checkAccepted) {
    Input in(input, size);
    Call call;
    if (!decode(in, call)) {
        return -1;
    }
    const auto expected = predict(call);
    const Prediction &common = expected;
    if (common.moot) {
        return -1;
    }
    host::CallResult r = host::callGateway(mexFunction, call.nlhs, call.arrays());
    if (common.message != nullptr) {
        checkRefused(call, r, common.message);
    } else {
        checkAccepted(call, r, expected);
    }
    finish(r, call);
    return 0;
}

} // namespace fuzzcall

#endif
