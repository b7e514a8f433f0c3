/* A plug-in that breaks the promised boundary: besides libmx it calls the C
   library, and on Windows kernel32 too. check_boundary.py must refuse it. */
#include "mex.h"

#include <string.h>
#ifdef _WIN32
#include <windows.h>
#endif

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    /* Through a pointer, so the compiler cannot fold the call away. */
    size_t (*volatile length)(const char *) = strlen;
    (void)nlhs;
    (void)nrhs;
    (void)prhs;
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    mxGetPr(plhs[0])[0] = (double)length("four");
#ifdef _WIN32
    mxGetPr(plhs[0])[0] += (double)GetCurrentProcessId();
#endif
}
