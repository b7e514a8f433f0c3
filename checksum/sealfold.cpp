// sealfold(data, init): the word-order CRC-32 of a uint8 or uint32 vector,
// started from the raw register value init, with a printed trace. The result
// is a 1x1 uint32 whose four bytes hold the finished value most significant
// byte first.
//
// mexErrMsgTxt, and mxCreateNumericArray when the host runs out of memory,
// longjmp out of this function: nothing with a destructor may be alive
// across those calls, so the gateway holds only plain values.
#include "crc_engine.h"
#include "mex.h"

// With the interleaved-complex API mxGetPr ends the call on complex input
// and a complex array's real bytes are no longer contiguous: the gateway
// reads the data of separate real and imaginary parts.
#if defined(MX_HAS_INTERLEAVED_COMPLEX) && MX_HAS_INTERLEAVED_COMPLEX
#error "sealfold reads separate complex data: build it with -R2017b, not -R2018a"
#endif

#include <cstdint>
#include <cstring>

namespace {

const char msgTwoInputs[] = "Two inputs required.";
const char msgTooManyOutputs[] = "Too many output arguments.";
const char msgDataClass[] = "First input argument is not an unsigned integer.";
const char msgInitClass[] = "Second input argument is not in uint32 precision.";
const char msgDataShape[] = "Input data should be a scalar or vector.";
// Word byte order is only defined over whole groups of four bytes.
const char msgPartialWord[] = "Input data length should be a multiple of four bytes.";
// The byte count and its trace line are 32 bits wide.
const char msgTooLong[] = "Input data should hold at most 4294967295 bytes.";
const char msgEmptyInit[] = "Second input argument should not be empty.";

const mwSize resultDims[2] = {1, 1};
const std::uint64_t maxByteCount = 0xFFFFFFFFU;

void printByte(std::uint8_t byte) { mexPrintf("cp %02x\n", static_cast<unsigned int>(byte)); }

bool isEmpty(size_t rows, size_t columns) { return rows == 0 || columns == 0; }

} // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    // mexErrMsgTxt does not return: every check falls straight into the next.
    if (nrhs != 2) {
        mexErrMsgTxt(msgTwoInputs);
    }
    if (nlhs > 1) {
        mexErrMsgTxt(msgTooManyOutputs);
    }
    const mxArray *data = prhs[0];
    const mxArray *init = prhs[1];
    if (mxGetClassID(data) != mxUINT32_CLASS && mxGetClassID(data) != mxUINT8_CLASS) {
        mexErrMsgTxt(msgDataClass);
    }
    if (mxGetClassID(init) != mxUINT32_CLASS) {
        mexErrMsgTxt(msgInitClass);
    }

    const auto *bytes = reinterpret_cast<const std::uint8_t *>(mxGetPr(data));
    const size_t rows = mxGetM(data);
    const size_t columns = mxGetN(data);
    const auto *initBytes = reinterpret_cast<const std::uint8_t *>(mxGetPr(init));
    if (rows != 1 && columns != 1) {
        mexErrMsgTxt(msgDataShape);
    }

    // An empty vector holds no bytes, whatever its larger dimension says.
    const std::uint64_t length = isEmpty(rows, columns) ? 0 : (rows > columns ? rows : columns);
    const bool words = mxGetClassID(data) == mxUINT32_CLASS;
    if (!words && length % 4 != 0) {
        mexErrMsgTxt(msgPartialWord);
    }
    if (length > maxByteCount || (words && length > maxByteCount / 4)) {
        mexErrMsgTxt(msgTooLong);
    }
    if (isEmpty(mxGetM(init), mxGetN(init))) {
        mexErrMsgTxt(msgEmptyInit);
    }
    const auto count = static_cast<std::uint32_t>(words ? length * 4 : length);
    mexPrintf("cp_size %08x\n", static_cast<unsigned int>(count));

    mxArray *result = mxCreateNumericArray(2, resultDims, mxUINT32_CLASS, mxREAL);
    plhs[0] = result;
    auto *resultBytes = reinterpret_cast<std::uint8_t *>(mxGetPr(result));

    std::uint32_t start = 0;
    std::memcpy(&start, initBytes, sizeof start);
    mexPrintf("crc %08x\n", static_cast<unsigned int>(start));

    const std::uint32_t reg = checksum::crcFoldWordOrder(start, bytes, count, printByte);
    checksum::storeMsbFirst(checksum::crcFinish(reg), resultBytes);
}
