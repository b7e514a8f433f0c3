#include "host.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace host {

namespace {

// A pointer list inside a guarded block, so a gateway that reads past its
// nrhs arguments or writes past its output slots faults at once.
mxArray *slotBlock(size_t slots) {
    mxArray *block = slots <= SIZE_MAX / sizeof(mxArray *)
                         ? mxhostCreateArray(mxUINT8_CLASS, slots * sizeof(mxArray *), 1, mxREAL)
                         : nullptr;
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

} // namespace

CallResult callGateway(mexGateway gateway, int nlhs, const std::vector<mxArray *> &args) {
    CallResult result;
    const size_t slots = nlhs > 1 ? static_cast<size_t>(nlhs) : 1U;
    // Whatever can fail comes before the call, so that nothing the call
    // created is lost to an exception after it.
    result.outputs.reserve(slots);
    mxArray *inBlock = slotBlock(args.size());
    mxArray *outBlock = nullptr;
    try {
        outBlock = slotBlock(slots);
    } catch (...) {
        mxDestroyArray(inBlock);
        throw;
    }
    auto **prhs = reinterpret_cast<const mxArray **>(mxGetPr(inBlock));
    auto **plhs = reinterpret_cast<mxArray **>(mxGetPr(outBlock));
    if (!args.empty()) {
        std::memcpy(prhs, args.data(), args.size() * sizeof(mxArray *));
    }
    mxhostSetReadOnly(inBlock, 1);
    for (mxArray *arg : args) {
        mxhostSetReadOnly(arg, 1);
    }
    mexhostClearOutput();

    const unsigned long long serial = mxhostSerial();
    result.failed = mxhostCall(gateway, nlhs, plhs, static_cast<int>(args.size()), prhs) != 0;
    result.created = mxhostCountSince(serial);
    bool kept = true;
    try {
        size_t printedLength = 0;
        const char *printed = mexhostOutput(&printedLength);
        result.printed.assign(printed, printedLength);
        if (result.failed) {
            result.error = mxhostErrorMessage();
        }
    } catch (const std::bad_alloc &) {
        kept = false;
    }
    mexhostClearOutput();
    // A call whose outcome cannot be kept is discarded like a failed one.
    if (result.failed || !kept) {
        mxhostDestroySince(serial);
        result.outputs.assign(slots, nullptr);
    } else {
        result.outputs.assign(plhs, plhs + slots);
    }

    for (mxArray *arg : args) {
        mxhostSetReadOnly(arg, 0);
    }
    mxDestroyArray(inBlock);
    mxDestroyArray(outBlock);
    if (!kept) {
        throw std::bad_alloc();
    }
    return result;
}

void releaseOutputs(CallResult &result) {
    for (mxArray *&out : result.outputs) {
        mxDestroyArray(out);
        out = nullptr;
    }
}

} // namespace host
