/* rawbytes._rawbytes: the CRC-32 functions of librawbytes-crc for Python.
 * Data comes through the buffer protocol and is read where it lies. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <rawbytes/crc.h>

#include <stdint.h>

#ifndef RAWBYTES_PY_VERSION
#error "RAWBYTES_PY_VERSION must name the release (setup.py passes it from VERSION)"
#endif

/* Below this many bytes a sum takes less time than letting other threads
 * run and taking the GIL back. */
#define UNLOCKED_MIN_BYTES ((Py_ssize_t)16384)

/* Gets obj's bytes as one C-contiguous block. Not a buffer is a TypeError;
 * a buffer whose bytes do not lie in one block in C order is a BufferError,
 * since summing it would need a copy the caller did not ask for. */
static int getData(PyObject *obj, Py_buffer *view) {
    /* Testing for buffer support first gives other types, such as str, a message naming what is
       accepted. On every failure path in this function the exception is set and no view is left
       held, so a caller releases the view only after a return of 0. */
    if (!PyObject_CheckBuffer(obj)) {
        PyErr_Format(PyExc_TypeError,
                     "data must support the buffer protocol (bytes, bytearray, memoryview, "
                     "array.array, mmap, numpy array...), not '%.200s'",
                     Py_TYPE(obj)->tp_name);
        return -1;
    }
    /* Ask with strides so that a strided exporter describes its layout
     * instead of refusing; an exporter that serves only a plain request
     * gets one. */
    if (PyObject_GetBuffer(obj, view, PyBUF_STRIDED_RO) != 0) {
        /* The first refusal's exception has to go before the second request is made. If that one
           fails too, its own exception is what the caller sees. */
        PyErr_Clear();
        if (PyObject_GetBuffer(obj, view, PyBUF_SIMPLE) != 0) {
            return -1;
        }
    }
    /* A view such as memoryview(b)[::2] over a longer bytes object gets this far with a stride of
       2 and is turned away here. A view from the plain request carries no strides and counts as
       contiguous. */
    if (!PyBuffer_IsContiguous(view, 'C')) {
        /* The view was acquired, so it must be given back here, since the callers do not release
           after -1. Setting the exception afterwards keeps it clear of whatever the exporter runs
           on release. */
        PyBuffer_Release(view);
        PyErr_SetString(PyExc_BufferError, "data is not C-contiguous: make a contiguous copy first "
                                           "(bytes(view), numpy.ascontiguousarray(a))");
        return -1;
    }
    return 0;
}

/* A sum of the whole buffer from start; a large one lets other threads run
 * meanwhile (the buffer stays held, so its exporter keeps it in place). */
static uint32_t sumBuffer(uint32_t (*sum)(uint32_t, const void *, size_t), uint32_t start,
                          const Py_buffer *view) {
    /* The length is in bytes whatever the item type: 16383 bytes are summed with the GIL held,
       16384 with it released. */
    if (view->len < UNLOCKED_MIN_BYTES) {
        return sum(start, view->buf, (size_t)view->len);
    }
    /* Until the matching restore this thread must not touch any Python object or call the Python
       API. The sum gets only a raw pointer, a length and a plain integer, and the caller releases
       the view after this function returns. */
    PyThreadState *thread = PyEval_SaveThread();
    uint32_t result = sum(start, view->buf, (size_t)view->len);
    PyEval_RestoreThread(thread);
    return result;
}

/* A 32-bit register or CRC value: an int from 0 to 0xFFFFFFFF. */
static int getUint32(PyObject *obj, const char *what, uint32_t *out) {
    /* Subclasses of int pass, so True counts as 1. A float or None is a TypeError, with no attempt
       at conversion. */
    if (!PyLong_Check(obj)) {
        PyErr_Format(PyExc_TypeError, "%s must be an int, not '%.200s'", what,
                     Py_TYPE(obj)->tp_name);
        return -1;
    }
    unsigned long long value = PyLong_AsUnsignedLongLong(obj);
    /* Two kinds of bad value meet here: -1 or 2**64 fails in the conversion, which leaves an
       exception set, while 0x100000000 converts well and fails only the range test. Both end in
       the same OverflowError, which names the argument. */
    if ((value == (unsigned long long)-1 && PyErr_Occurred()) || value > 0xFFFFFFFFULL) {
        PyErr_Clear();
        PyErr_Format(PyExc_OverflowError, "%s must be 0 to 0xFFFFFFFF", what);
        return -1;
    }
    *out = (uint32_t)value;
    return 0;
}

/* A length in bytes: an int from 0 to 2**64 - 1. */
static int getCount(PyObject *obj, const char *what, uint64_t *out) {
    if (!PyLong_Check(obj)) {
        PyErr_Format(PyExc_TypeError, "%s must be an int, not '%.200s'", what,
                     Py_TYPE(obj)->tp_name);
        return -1;
    }
    unsigned long long value = PyLong_AsUnsignedLongLong(obj);
    /* The conversion returns the same bits for an error as for the valid count 2**64 - 1, so only
       the pending exception tells them apart. Without that check the largest allowed count would
       be refused. */
    if (value == (unsigned long long)-1 && PyErr_Occurred()) {
        PyErr_Clear();
        PyErr_Format(PyExc_OverflowError, "%s must be 0 to 2**64 - 1", what);
        return -1;
    }
    *out = (uint64_t)value;
    return 0;
}

/* CPython takes the first line, up to the "--" marker, as the function's text signature for help()
   and inspect. It is plain text, so a change to the keywords or the default below must be repeated
   here by hand. */
PyDoc_STRVAR(fold_doc, "fold(data, register=0xFFFFFFFF)\n"
                       "--\n\n"
                       "The word-order CRC-32 register after data, folded from register:\n"
                       "the register that the MATLAB function sealfold keeps, unfinished.\n"
                       "\n"
                       "data is any C-contiguous buffer (bytes, bytearray, memoryview,\n"
                       "array.array, mmap, a numpy array of any dtype), read in place as\n"
                       "little-endian 32-bit words; its length in bytes must be a multiple\n"
                       "of four (ValueError otherwise). The result continues a longer\n"
                       "stream: fold(b, fold(a)) == fold(a + b). The checksum that sealsum\n"
                       "prints is fold(data) ^ 0xFFFFFFFF.");

static PyObject *fold(PyObject *self, PyObject *args, PyObject *kwargs) {
    (void)self;
    static char *names[] = {"data", "register", NULL};
    PyObject *dataObj = NULL;
    PyObject *regObj = NULL;
    /* The parsed objects are borrowed from the call's arguments, so no path here drops a reference
       to them. An omitted register leaves its pointer NULL, while an explicit None arrives as an
       object and is refused as not an int. */
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O:fold", names, &dataObj, &regObj)) {
        return NULL;
    }
    uint32_t reg = 0xFFFFFFFFU;
    /* The register is checked before the buffer is taken, so this early return has nothing to
       release. */
    if (regObj != NULL && getUint32(regObj, "register", &reg) != 0) {
        return NULL;
    }
    Py_buffer view;
    if (getData(dataObj, &view) != 0) {
        return NULL;
    }
    /* This counts bytes, not items: an array of three 16-bit values has 6 bytes, leaves 2 over and
       is refused. An empty buffer passes. */
    if (view.len % 4 != 0) {
        PyErr_Format(PyExc_ValueError,
                     "data holds %zd bytes, not a multiple of four: the word order reads "
                     "whole 32-bit words",
                     view.len);
        PyBuffer_Release(&view);
        return NULL;
    }
    reg = sumBuffer(rawbytes_crc_fold, reg, &view);
    PyBuffer_Release(&view);
    return PyLong_FromUnsignedLong(reg);
}

PyDoc_STRVAR(combine_doc, "combine(reg_a, reg_b, count_b)\n"
                          "--\n\n"
                          "The word-order register of stream A followed by stream B, without B's\n"
                          "data: reg_a is A's register (folded from any start), reg_b is B's\n"
                          "register folded from 0, count_b is B's length in bytes.\n"
                          "combine(fold(a), fold(b, 0), len(b)) == fold(a + b).");

/* Both joins take (first, second, count_b): names[] holds the keywords,
 * which also name the arguments in errors, and format the call's name. */
static PyObject *join(PyObject *args, PyObject *kwargs, const char *format, char **names,
                      uint32_t (*joinSums)(uint32_t, uint32_t, uint64_t)) {
    PyObject *aObj, *bObj, *countObj;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, names, &aObj, &bObj, &countObj)) {
        return NULL;
    }
    uint32_t a, b;
    uint64_t count;
    /* The checks run left to right and stop at the first failure, so the error names the first bad
       argument. All three values are set once the condition is false. */
    if (getUint32(aObj, names[0], &a) != 0 || getUint32(bObj, names[1], &b) != 0 ||
        getCount(countObj, names[2], &count) != 0) {
        return NULL;
    }
    return PyLong_FromUnsignedLong(joinSums(a, b, count));
}

static PyObject *combine(PyObject *self, PyObject *args, PyObject *kwargs) {
    (void)self;
    static char *names[] = {"reg_a", "reg_b", "count_b", NULL};
    return join(args, kwargs, "OOO:combine", names, rawbytes_crc_combine);
}

PyDoc_STRVAR(crc32_doc, "crc32(data, value=0)\n"
                        "--\n\n"
                        "The standard CRC-32 (zip, gzip, PNG) of data, continuing from value,\n"
                        "exactly as zlib.crc32: any length, value is taken modulo 2**32, and\n"
                        "crc32(b, crc32(a)) == crc32(a + b). data is any C-contiguous buffer.");

static PyObject *crc32(PyObject *self, PyObject *args, PyObject *kwargs) {
    (void)self;
    static char *names[] = {"data", "value", NULL};
    PyObject *dataObj = NULL;
    PyObject *valueObj = NULL;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O:crc32", names, &dataObj, &valueObj)) {
        return NULL;
    }
    uint32_t crc = 0;
    if (valueObj != NULL) {
        if (!PyLong_Check(valueObj)) {
            PyErr_Format(PyExc_TypeError, "value must be an int, not '%.200s'",
                         Py_TYPE(valueObj)->tp_name);
            return NULL;
        }
        /* zlib.crc32 keeps the low 32 bits of any int, negative ones too. */
        unsigned long mask = PyLong_AsUnsignedLongMask(valueObj);
        /* A value of -1 masks to all ones, the same as the error return, so the pending exception
           decides. */
        if (mask == (unsigned long)-1 && PyErr_Occurred()) {
            return NULL;
        }
        /* Where unsigned long has 64 bits the cast drops the upper half: 0x100000005 becomes 5 and
           -1 becomes 0xFFFFFFFF. The register of fold is range-checked instead. */
        crc = (uint32_t)mask;
    }
    Py_buffer view;
    if (getData(dataObj, &view) != 0) {
        return NULL;
    }
    crc = sumBuffer(rawbytes_crc32, crc, &view);
    PyBuffer_Release(&view);
    return PyLong_FromUnsignedLong(crc);
}

PyDoc_STRVAR(crc32_combine_doc,
             "crc32_combine(crc_a, crc_b, count_b)\n"
             "--\n\n"
             "The standard CRC-32 of stream A followed by stream B, from both\n"
             "CRC-32 values and B's length in bytes, as zlib's crc32_combine():\n"
             "crc32_combine(crc32(a), crc32(b), len(b)) == crc32(a + b).");

static PyObject *crc32Combine(PyObject *self, PyObject *args, PyObject *kwargs) {
    (void)self;
    static char *names[] = {"crc_a", "crc_b", "count_b", NULL};
    return join(args, kwargs, "OOO:crc32_combine", names, rawbytes_crc32_combine);
}

PyDoc_STRVAR(kernel_doc, "kernel()\n"
                         "--\n\n"
                         "The name of the kernel that sums on this CPU: 'portable', or on x86\n"
                         "'pclmul128', 'vpclmul256', 'vpclmul512', on 64-bit ARM 'pmull' or\n"
                         "'pmull_eor3'. The environment variable CRC_FAST_KERNEL, read at the\n"
                         "first sum, picks another.");

static PyObject *kernel(PyObject *self, PyObject *unused) {
    (void)self;
    (void)unused;
    return PyUnicode_FromString(rawbytes_crc_kernel());
}

/* The keyword functions take three parameters, unlike PyCFunction, so they are cast through a
   generic function pointer. METH_KEYWORDS is what makes the interpreter pass the third one, so
   flag and signature must change together. */
static PyMethodDef methods[] = {
    {"fold", (PyCFunction)(void (*)(void))fold, METH_VARARGS | METH_KEYWORDS, fold_doc},
    {"combine", (PyCFunction)(void (*)(void))combine, METH_VARARGS | METH_KEYWORDS, combine_doc},
    {"crc32", (PyCFunction)(void (*)(void))crc32, METH_VARARGS | METH_KEYWORDS, crc32_doc},
    {"crc32_combine", (PyCFunction)(void (*)(void))crc32Combine, METH_VARARGS | METH_KEYWORDS,
     crc32_combine_doc},
    {"kernel", kernel, METH_NOARGS, kernel_doc},
    {NULL, NULL, 0, NULL}};

static struct PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT,
                                       "rawbytes._rawbytes",
                                       "The C functions of rawbytes; import them from rawbytes.",
                                       0,
                                       methods,
                                       NULL,
                                       NULL,
                                       NULL,
                                       NULL};

PyMODINIT_FUNC PyInit__rawbytes(void) {
    PyObject *module = PyModule_Create(&moduleDef);
    if (module == NULL) {
        return NULL;
    }
    /* Each call returns nonzero with an exception set on failure, and the second is skipped if the
       first fails. The half-built module is then dropped and the import raises that exception. */
    if (PyModule_AddStringConstant(module, "__version__", RAWBYTES_PY_VERSION) != 0 ||
        PyModule_AddStringConstant(module, "library_version", rawbytes_crc_version()) != 0) {
        Py_DECREF(module);
        return NULL;
    }
    return module;
}
