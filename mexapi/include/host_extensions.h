/* What a host needs from libmx and libmex beyond the MATLAB interface:
   arrays of any class, a trap that turns mexErrMsgTxt into an ordinary
   return, the text a call printed, and the arrays a call left behind.
   libmx's extensions are named mxhost*, libmex's mexhost*; the C++ host
   that mexrun and the tests call plug-ins through is host/host.h. */
#ifndef MEXAPI_HOST_EXTENSIONS_H
#define MEXAPI_HOST_EXTENSIONS_H

#include "mex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*mexGateway)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

/* libmx. An array of any class and an m-by-n shape, data zeroed; NULL when
   the memory cannot be had. Element data of every array ends flush against
   an inaccessible page. */
mxArray *mxhostCreateArray(mxClassID classid, mwSize m, mwSize n, mxComplexity flag);
/* A sparse m-by-n double or real logical array with room for nzmax elements
   (at least 1), holding no nonzeros yet: its data, ir and jc blocks are
   zeroed and each ends at an inaccessible page. NULL for another class, or
   when the memory cannot be had. */
mxArray *mxhostCreateSparse(mxClassID classid, mwSize m, mwSize n, mwSize nzmax, mxComplexity flag);
/* The bytes one element of the class takes in an array's data (a handle for
   cell, struct and object classes); 0 for a class no array can have. */
size_t mxhostElementSize(mxClassID classid);
/* Makes an argument's data read-only (or writable again) for the duration of
   a call, so a plug-in that writes into an argument faults at once. */
void mxhostSetReadOnly(const mxArray *array, int readOnly);
/* Every array ever created gets the next serial number; a host takes the
   current one before a call to learn which arrays the call created. */
unsigned long long mxhostSerial(void);
/* Number of arrays alive that were created after serial was taken. */
size_t mxhostCountSince(unsigned long long serial);
/* Destroys the arrays created after serial was taken, as a host does with
   what a failed call created. */
void mxhostDestroySince(unsigned long long serial);
/* Calls gateway; returns 0 when it returned, 1 when it raised an error,
   whose text mxhostErrorMessage then holds. */
int mxhostCall(mexGateway gateway, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
const char *mxhostErrorMessage(void);
/* Raises the current call's error; used by mexErrMsgTxt and by libmx
   itself when an array cannot be created. */
MEXAPI_NORETURN void mxhostRaise(const char *message);

/* libmex. Everything mexPrintf printed since the last clear; the clear
   gives its memory back. When that text cannot grow, mexPrintf raises the
   call's error "Out of memory.". */
const char *mexhostOutput(size_t *length);
void mexhostClearOutput(void);

#ifdef __cplusplus
}
#endif

#endif
