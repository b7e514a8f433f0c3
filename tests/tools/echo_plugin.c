/* A plug-in that shows what it was given: each argument's class number,
   size and the bytes of its data as they lie in memory, read through the
   MATLAB API alone. mexrun's test calls it to see the arrays its literals
   make as a plug-in sees them. */
#include "mex.h"

static void printBytes(const char *part, const void *data, size_t count) {
    const unsigned char *bytes = (const unsigned char *)data;
    size_t i;
    mexPrintf("  %s:", part);
    for (i = 0; i < count; ++i) {
        mexPrintf(" %02x", (unsigned)bytes[i]);
    }
    mexPrintf("\n");
}

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    int k;
    (void)nlhs;
    (void)plhs;
    for (k = 0; k < nrhs; ++k) {
        const mxArray *array = prhs[k];
        /* A sparse array's data holds only its stored elements. */
        const size_t count = mxIsSparse(array) ? mxGetNzmax(array) : mxGetNumberOfElements(array);
        const size_t bytes = count * mxGetElementSize(array);
        mexPrintf("prhs[%d] class %d %lux%lu%s\n", k, (int)mxGetClassID(array),
                  (unsigned long)mxGetM(array), (unsigned long)mxGetN(array),
                  mxGetPi(array) != NULL ? " complex" : "");
        printBytes("real", mxGetPr(array), bytes);
        if (mxGetPi(array) != NULL) {
            printBytes("imag", mxGetPi(array), bytes);
        }
    }
}
