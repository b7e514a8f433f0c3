/* The MATLAB array and MEX interface as the plug-ins see it: the handle,
   class numbers, size types and the mx and mex calls they make. The class
   numbers and the 32-bit size type on 32-bit targets match the hosts the
   plug-ins are loaded by. */
#ifndef MEXAPI_MEX_H
#define MEXAPI_MEX_H

#include <stddef.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#define MEXAPI_NORETURN [[noreturn]]
#else
#define MEXAPI_NORETURN _Noreturn
#endif

typedef size_t mwSize;
typedef size_t mwIndex;

typedef struct mxArray_tag mxArray;

/* A host can hand over class numbers not named here; in C++ the fixed
   underlying type makes each of them a value the enum may hold. */
typedef enum
#ifdef __cplusplus
    : int
#endif
{ mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS = 1,
  mxSTRUCT_CLASS = 2,
  mxLOGICAL_CLASS = 3,
  mxCHAR_CLASS = 4,
  mxVOID_CLASS = 5,
  mxDOUBLE_CLASS = 6,
  mxSINGLE_CLASS = 7,
  mxINT8_CLASS = 8,
  mxUINT8_CLASS = 9,
  mxINT16_CLASS = 10,
  mxUINT16_CLASS = 11,
  mxINT32_CLASS = 12,
  mxUINT32_CLASS = 13,
  mxINT64_CLASS = 14,
  mxUINT64_CLASS = 15,
  mxFUNCTION_CLASS = 16,
  mxOPAQUE_CLASS = 17,
  mxOBJECT_CLASS = 18 } mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* The error rule every gateway lives by: mexErrMsgTxt, and every mx call
   that can raise an error (the mxCreate calls, when the host cannot make the
   array), leaves the gateway by longjmp back to the host. No destructor on
   the way runs, so no object with a destructor may be alive across such a
   call: a gateway keeps only plain values, pointers and handles. */

/* libmx */
mxClassID mxGetClassID(const mxArray *array);
size_t mxGetM(const mxArray *array);
size_t mxGetN(const mxArray *array);
size_t mxGetNumberOfElements(const mxArray *array);
size_t mxGetElementSize(const mxArray *array);
double *mxGetPr(const mxArray *array);
double *mxGetPi(const mxArray *array);
/* A sparse array stores only nzmax elements (its nonzeros and spare room):
   that is all mxGetPr and mxGetPi hold, whatever its rows and columns. */
bool mxIsSparse(const mxArray *array);
mwSize mxGetNzmax(const mxArray *array);
mwIndex *mxGetIr(const mxArray *array);
mwIndex *mxGetJc(const mxArray *array);
mxArray *mxCreateNumericArray(mwSize ndim, const mwSize *dims, mxClassID classid,
                              mxComplexity flag);
mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag);
void mxDestroyArray(mxArray *array);

/* libmex. mexErrMsgTxt does not return: it longjmps out of the gateway
   (the error rule above). */
MEXAPI_NORETURN void mexErrMsgTxt(const char *message);
int mexPrintf(const char *format, ...);

/* The gateway every plug-in defines. */
void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

#ifdef __cplusplus
}
#endif

#endif
