#include "host.h"

#include <cstring>

namespace mexhost {

namespace {

// A pointer list inside a guarded block, so a gateway that reads past its
// nrhs arguments or writes past its output slots faults at once.
mxArray *slotBlock(size_t slots) {
    return mxhostCreateArray(mxUINT8_CLASS, slots * sizeof(mxArray *), 1, mxREAL);
}

} // namespace

CallResult callGateway(mexGateway gateway, int nlhs, const std::vector<mxArray *> &args) {
    CallResult result;
    const size_t slots = nlhs > 1 ? static_cast<size_t>(nlhs) : 1U;
    mxArray *inBlock = slotBlock(args.size());
    mxArray *outBlock = slotBlock(slots);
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
    result.printed = mexhostOutput(nullptr);
    if (result.failed) {
        result.error = mxhostErrorMessage();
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
    return result;
}

void releaseOutputs(CallResult &result) {
    for (mxArray *&out : result.outputs) {
        mxDestroyArray(out);
        out = nullptr;
    }
}

} // namespace mexhost
