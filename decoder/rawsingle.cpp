// rawsingle(x): the exact double value of the big-endian single held in the
// first four bytes of x's real data, whatever x's class.
//
// mexErrMsgTxt, and mxCreateDoubleMatrix when the host runs out of memory,
// longjmp out of this function: nothing with a destructor may be alive
// across those calls, so the gateway holds only plain values.
#include "decode_single.h"
#include "mex.h"

// With the interleaved-complex API mxGetPr ends the call on complex input,
// a complex array's real bytes are no longer contiguous and
// mxGetElementSize doubles: the gateway reads separate real and imaginary parts.
#if defined(MX_HAS_INTERLEAVED_COMPLEX) && MX_HAS_INTERLEAVED_COMPLEX
#error "rawsingle reads separate complex data: build it with -R2017b, not -R2018a"
#endif

namespace {

// Without these refusals a call would read memory that is not there.
const char msgNoInput[] = "One input argument required.";
const char msgNoElementData[] = "Input argument should be numeric, logical or char.";
const char msgTooShort[] = "Input argument should hold at least four bytes.";

bool holdsElementData(mxClassID classid) {
    switch (classid) {
    case mxLOGICAL_CLASS:
    case mxCHAR_CLASS:
    case mxDOUBLE_CLASS:
    case mxSINGLE_CLASS:
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
        return true;
    default:
        return false;
    }
}

bool holdsFourBytes(size_t elements, size_t elementSize) {
    return elementSize != 0 && elements >= (4 + elementSize - 1) / elementSize;
}

} // namespace

void mexFunction(int /*nlhs*/, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    if (nrhs < 1) {
        mexErrMsgTxt(msgNoInput);
    }
    const mxArray *x = prhs[0];
    if (!holdsElementData(mxGetClassID(x))) {
        mexErrMsgTxt(msgNoElementData);
    }
    // A sparse array's data holds only its nzmax stored elements.
    const size_t stored =
        mxIsSparse(x) ? static_cast<size_t>(mxGetNzmax(x)) : mxGetNumberOfElements(x);
    if (!holdsFourBytes(stored, mxGetElementSize(x))) {
        mexErrMsgTxt(msgTooShort);
    }

    const auto *bytes = reinterpret_cast<const unsigned char *>(mxGetPr(x));
    mxArray *result = mxCreateDoubleMatrix(1, 1, mxREAL);
    plhs[0] = result;
    double *value = mxGetPr(result);
    *value = decodeBigEndianSingle(bytes);
}
