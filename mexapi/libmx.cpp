// Stand-in libmx: arrays, their data blocks behind guard pages, and the
// error trap a host wraps around each gateway call. One host thread.
#include "host_extensions.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// A data block: whole pages, the data at their very end, then one page that
// cannot be read or written.
struct Block {
    // Start of the mapping, null while nothing is mapped; unmapBlock and protectBlock test it.
    unsigned char *base = nullptr;
    size_t span = 0; // accessible bytes, a whole number of pages
    // Equals base + span - bytes. For zero bytes that is the guard page itself, so the pointer is
    // not null but any access through it faults.
    unsigned char *data = nullptr;
};

} // namespace

// What an mxArray handle points to. newArray gets it from calloc and mxDestroyArray releases it
// with free, so no constructor or destructor runs: each member must be valid as zero bytes and own
// nothing that needs a destructor.
struct mxArray_tag {
    mxClassID classid;
    size_t m;
    size_t n;
    mxComplexity complexity;
    bool sparse;
    size_t nzmax; // sparse: the elements the data blocks and ir hold
    Block real;
    Block imag;
    Block ir; // sparse: row of each stored element
    Block jc; // sparse: n + 1 column starts into the stored elements
    unsigned long long serial;
    mxArray_tag *prev;
    mxArray_tag *next;
};

namespace {

// Head of a doubly linked list, newest first; finishArray links arrays in and mxDestroyArray takes
// them out.
mxArray_tag *liveArrays = nullptr;
// The number the next array will get. It only grows, so serials follow creation order.
unsigned long long nextSerial = 1;
// Where mxhostRaise jumps to; null while no mxhostCall is running.
std::jmp_buf *currentTrap = nullptr;
// Static, so the text outlives the gateway frames that the jump discards.
std::string errorText;

size_t pageSize() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Makes one mapping of the rounded-up data pages plus the guard page. With 4096-byte pages, 10
// bytes give a span of 4096 and data at base + 4086, so data[10] is the first guarded byte. The
// system hands out fresh pages zeroed, which is what zeroes a new array.
bool mapBlock(size_t bytes, Block &block) {
    const size_t page = pageSize();
    // Leaves room for the rounding and the guard page, so neither span nor span + page can wrap.
    if (bytes > SIZE_MAX - 2 * page) {
        return false;
    }
    const size_t span = (bytes + page - 1) / page * page;
#ifdef _WIN32
    void *base = VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (base == nullptr) {
        return false;
    }
    DWORD old = 0;
    VirtualProtect(static_cast<unsigned char *>(base) + span, page, PAGE_NOACCESS, &old);
#else
    void *base =
        mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return false;
    }
    mprotect(static_cast<unsigned char *>(base) + span, page, PROT_NONE);
#endif
    block.base = static_cast<unsigned char *>(base);
    block.span = span;
    block.data = block.base + span - bytes;
    return true;
}

void unmapBlock(Block &block) {
    if (block.base == nullptr) {
        return;
    }
#ifdef _WIN32
    // MEM_RELEASE frees the whole reservation and requires a size of 0.
    VirtualFree(block.base, 0, MEM_RELEASE);
#else
    // The guard page lies past span and must be added, or it would stay mapped.
    munmap(block.base, block.span + pageSize());
#endif
    block = Block{};
}

// The guard page lies outside span and stays closed either way. Protection works on whole pages,
// and no two blocks share one, so other arrays are unaffected.
void protectBlock(const Block &block, bool readOnly) {
    if (block.base == nullptr || block.span == 0) {
        return;
    }
#ifdef _WIN32
    DWORD old = 0;
    VirtualProtect(block.base, block.span, readOnly ? PAGE_READONLY : PAGE_READWRITE, &old);
#else
    mprotect(block.base, block.span, readOnly ? PROT_READ : PROT_READ | PROT_WRITE);
#endif
}

size_t elementSize(mxClassID classid) {
    switch (classid) {
    case mxLOGICAL_CLASS:
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
        return 1;
    case mxCHAR_CLASS: // UTF-16 code units
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
        return 2;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
        return 4;
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
        return 8;
    case mxCELL_CLASS:
    case mxSTRUCT_CLASS:
    case mxFUNCTION_CLASS:
    case mxOPAQUE_CLASS:
    case mxOBJECT_CLASS:
        return sizeof(void *); // one handle per element
    case mxUNKNOWN_CLASS:
    case mxVOID_CLASS:
        return 0;
    }
    // Reached for class numbers the enum does not name.
    return 0;
}

// For the mxCreate calls a gateway makes: failure leaves through mxhostRaise, so the caller never
// gets null. The mxhostCreate functions return null instead.
mxArray *createOrRaise(mxClassID classid, size_t m, size_t n, mxComplexity flag) {
    mxArray *array = mxhostCreateArray(classid, m, n, flag);
    if (array == nullptr) {
        mxhostRaise("Out of memory.");
    }
    return array;
}

// Multiplies only if the result fits; otherwise returns false and leaves out untouched. Testing b
// first avoids dividing by zero.
bool product(size_t a, size_t b, size_t &out) {
    if (b != 0 && a > SIZE_MAX / b) {
        return false;
    }
    out = a * b;
    return true;
}

void unmapAll(mxArray_tag *array) {
    unmapBlock(array->real);
    unmapBlock(array->imag);
    unmapBlock(array->ir);
    unmapBlock(array->jc);
}

// Maps the blocks an array needs (ir and jc only when indexBytes or
// startBytes is given) and links it into the live list; frees it on failure.
mxArray *finishArray(mxArray_tag *array, size_t dataBytes, size_t indexBytes, size_t startBytes) {
    // The chain stops at the first failure. Blocks it did not reach are still zero from newArray,
    // so unmapAll skips them.
    const bool mapped =
        mapBlock(dataBytes, array->real) &&
        (array->complexity != mxCOMPLEX || mapBlock(dataBytes, array->imag)) &&
        (!array->sparse || (mapBlock(indexBytes, array->ir) && mapBlock(startBytes, array->jc)));
    if (!mapped) {
        unmapAll(array);
        std::free(array);
        return nullptr;
    }
    array->serial = nextSerial++;
    // The new head's own prev stays null from calloc, which mxDestroyArray takes to mean first in
    // the list.
    array->next = liveArrays;
    if (liveArrays != nullptr) {
        liveArrays->prev = array;
    }
    liveArrays = array;
    return array;
}

mxArray_tag *newArray(mxClassID classid, size_t m, size_t n, mxComplexity flag) {
    auto *array = static_cast<mxArray_tag *>(std::calloc(1, sizeof(mxArray_tag)));
    if (array != nullptr) {
        array->classid = classid;
        array->m = m;
        array->n = n;
        array->complexity = flag;
    }
    return array;
}

} // namespace

extern "C" {

mxArray *mxhostCreateArray(mxClassID classid, mwSize m, mwSize n, mxComplexity flag) {
    size_t count = 0;
    size_t bytes = 0;
    if (!product(m, n, count) || !product(count, elementSize(classid), bytes)) {
        return nullptr;
    }
    mxArray_tag *array = newArray(classid, m, n, flag);
    if (array == nullptr) {
        return nullptr;
    }
    // A full array stores every element, so mxGetNzmax reports its element count.
    array->nzmax = count;
    return finishArray(array, bytes, 0, 0);
}

mxArray *mxhostCreateSparse(mxClassID classid, mwSize m, mwSize n, mwSize nzmax,
                            mxComplexity flag) {
    if (classid != mxDOUBLE_CLASS && (classid != mxLOGICAL_CLASS || flag == mxCOMPLEX)) {
        return nullptr;
    }
    // As in MATLAB, a sparse array always has room for one element.
    const size_t stored = nzmax > 0 ? nzmax : 1;
    size_t bytes = 0;
    size_t indexBytes = 0;
    size_t startBytes = 0;
    // SIZE_MAX columns must be refused before n + 1 is computed, as that would wrap to 0. The row
    // count needs no check because rows take no memory of their own.
    if (!product(stored, elementSize(classid), bytes) ||
        !product(stored, sizeof(mwIndex), indexBytes) || n == SIZE_MAX ||
        !product(n + 1, sizeof(mwIndex), startBytes)) {
        return nullptr;
    }
    mxArray_tag *array = newArray(classid, m, n, flag);
    if (array == nullptr) {
        return nullptr;
    }
    array->sparse = true;
    array->nzmax = stored;
    return finishArray(array, bytes, indexBytes, startBytes);
}

void mxDestroyArray(mxArray *array) {
    if (array == nullptr) {
        return;
    }
    if (array->prev != nullptr) {
        array->prev->next = array->next;
    } else {
        liveArrays = array->next;
    }
    if (array->next != nullptr) {
        array->next->prev = array->prev;
    }
    unmapAll(array);
    std::free(array);
}

// Only the element and index pages change; the mxArray_tag lives on the heap, outside these
// blocks.
void mxhostSetReadOnly(const mxArray *array, int readOnly) {
    protectBlock(array->real, readOnly != 0);
    protectBlock(array->imag, readOnly != 0);
    protectBlock(array->ir, readOnly != 0);
    protectBlock(array->jc, readOnly != 0);
}

unsigned long long mxhostSerial(void) { return nextSerial; }

size_t mxhostCountSince(unsigned long long serial) {
    size_t count = 0;
    for (const mxArray_tag *a = liveArrays; a != nullptr; a = a->next) {
        // The comparison includes equality because mxhostSerial returns a number not yet given
        // out: if it returned 5, the next array gets 5 and must count.
        count += a->serial >= serial ? 1U : 0U;
    }
    return count;
}

void mxhostDestroySince(unsigned long long serial) {
    mxArray_tag *a = liveArrays;
    while (a != nullptr) {
        // Read first, because mxDestroyArray frees the node.
        mxArray_tag *next = a->next;
        if (a->serial >= serial) {
            mxDestroyArray(a);
        }
        a = next;
    }
}

// Remembers the outer trap and restores it on both ways out, so a call made from inside another
// gateway leaves the outer call able to raise its own error.
int mxhostCall(mexGateway gateway, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
    std::jmp_buf trap;
    std::jmp_buf *const outer = currentTrap;
    errorText.clear();
    currentTrap = &trap;
    // Gives 0 when the trap is set and 1 when mxhostRaise jumps back here. The trap lives in this
    // frame, so it must not stay in currentTrap once the function returns. outer is not changed
    // after setjmp, so its value is still good after the jump.
    if (setjmp(trap) != 0) {
        currentTrap = outer;
        return 1;
    }
    gateway(nlhs, plhs, nrhs, prhs);
    currentTrap = outer;
    return 0;
}

// The text stays as it is until the next mxhostCall clears it or mxhostRaise replaces it.
const char *mxhostErrorMessage(void) { return errorText.c_str(); }

void mxhostRaise(const char *message) {
    // Copied before the jump, since message may point into a gateway frame that is about to
    // vanish. Null becomes an empty text.
    errorText = message != nullptr ? message : "";
    if (currentTrap == nullptr) {
        std::fprintf(stderr, "error outside a call: %s\n", errorText.c_str());
        std::abort();
    }
    std::longjmp(*currentTrap, 1);
}

mxClassID mxGetClassID(const mxArray *array) { return array->classid; }
size_t mxGetM(const mxArray *array) { return array->m; }
size_t mxGetN(const mxArray *array) { return array->n; }
// For a full array the product cannot wrap, because mxhostCreateArray checked it.
size_t mxGetNumberOfElements(const mxArray *array) { return array->m * array->n; }
size_t mxGetElementSize(const mxArray *array) { return elementSize(array->classid); }
size_t mxhostElementSize(mxClassID classid) { return elementSize(classid); }
bool mxIsSparse(const mxArray *array) { return array->sparse; }
mwSize mxGetNzmax(const mxArray *array) { return array->nzmax; }

mwIndex *mxGetIr(const mxArray *array) {
    return array->sparse ? reinterpret_cast<mwIndex *>(array->ir.data) : nullptr;
}

mwIndex *mxGetJc(const mxArray *array) {
    return array->sparse ? reinterpret_cast<mwIndex *>(array->jc.data) : nullptr;
}

double *mxGetPr(const mxArray *array) {
    // The data block of any class; callers cast it to the element type.
    return reinterpret_cast<double *>(array->real.data);
}

// Null marks a real array, which is how render tells the two apart. An empty complex array still
// returns an address, since mapBlock maps the guard page even for zero bytes.
double *mxGetPi(const mxArray *array) {
    return array->complexity == mxCOMPLEX ? reinterpret_cast<double *>(array->imag.data) : nullptr;
}

mxArray *mxCreateNumericArray(mwSize ndim, const mwSize *dims, mxClassID classid,
                              mxComplexity flag) {
    // Fewer than two dimensions count as 1; those past the second fold into
    // the column count, as mxGetN sees them.
    const size_t m = ndim >= 1 ? dims[0] : 1;
    // Dimensions 2, 3, 4 give m = 2 and n = 3 * 4 = 12. With one dimension the loop does not run
    // and n stays 1.
    size_t n = 1;
    for (mwSize d = 1; d < ndim; ++d) {
        if (dims[d] != 0 && n > SIZE_MAX / dims[d]) {
            mxhostRaise("Out of memory.");
        }
        n *= dims[d];
    }
    return createOrRaise(classid, m, n, flag);
}

mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag) {
    return createOrRaise(mxDOUBLE_CLASS, m, n, flag);
}

} // extern "C"
