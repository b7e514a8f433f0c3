"""rawbytes: the sums against independent references, every kind of buffer,
the errors, the GIL, the kernels, the documentation and the stubs."""
import array
import ast
import ctypes
import inspect
import mmap
import os
import pydoc
import random
import re
import subprocess
import sys
import threading
import time
import tracemalloc
import zlib

import pytest

import rawbytes
from conftest import REPO, reversed_words, word_fold_bitwise, word_fold_zlib

rng = random.Random(31)


def random_bytes(n):
    return rng.randbytes(n)


# Lengths around every size a kernel may switch at, and the GIL threshold.
LENGTHS = [0, 4, 8, 12, 16, 60, 64, 68, 128, 252, 256, 260, 1020, 1024, 4096, 16380, 16384,
           16388, 65536 + 4, 1 << 20]


@pytest.mark.parametrize("register", [0xFFFFFFFF, 0, 1, 0x80000000, 0xDEADBEEF])
def test_fold_matches_the_bitwise_reference(register):
    for n in range(0, 260, 4):
        data = random_bytes(n)
        assert rawbytes.fold(data, register) == word_fold_bitwise(data, register), n


@pytest.mark.parametrize("n", LENGTHS)
def test_fold_matches_zlib_over_reversed_words(n):
    data = random_bytes(n)
    register = rng.getrandbits(32)
    assert rawbytes.fold(data) == word_fold_zlib(data)
    assert rawbytes.fold(data, register) == word_fold_zlib(data, register)


def test_known_values():
    # sealsum's documented example: 'dcba' has the checksum ed82cd11.
    assert rawbytes.fold(b"dcba") ^ 0xFFFFFFFF == 0xED82CD11
    assert rawbytes.fold(b"") == 0xFFFFFFFF
    assert rawbytes.crc32(b"123456789") == 0xCBF43926
    assert rawbytes.crc32(b"") == 0


def test_fold_continues_at_any_word():
    data = random_bytes(4096)
    for cut in range(0, 4097, 4 * 37):
        assert rawbytes.fold(data[cut:], rawbytes.fold(data[:cut])) == rawbytes.fold(data)


@pytest.mark.parametrize("n", LENGTHS + [1, 3, 5, 7, 63, 65, 16383, 16385, 100003])
def test_crc32_matches_zlib(n):
    data = random_bytes(n)
    assert rawbytes.crc32(data) == zlib.crc32(data)
    value = rng.getrandbits(32)
    assert rawbytes.crc32(data, value) == zlib.crc32(data, value)


@pytest.mark.parametrize("value", [0, 1, 0xFFFFFFFF, -1, -2**31, 2**32, 2**32 + 5, 2**64 + 7,
                                   -2**70 + 3, True])
def test_crc32_takes_value_as_zlib_does(value):
    data = b"rawbytes"
    assert rawbytes.crc32(data, value) == zlib.crc32(data, value)
    assert rawbytes.crc32(b"", value) == zlib.crc32(b"", value)


@pytest.mark.parametrize("value", [1.0, "1", None, b"\x01"])
def test_crc32_refuses_what_zlib_refuses(value):
    with pytest.raises(TypeError):
        zlib.crc32(b"x", value)
    with pytest.raises(TypeError):
        rawbytes.crc32(b"x", value)


@pytest.mark.parametrize("na,nb", [(0, 0), (0, 8), (8, 0), (4, 4), (100, 1 << 16), (1 << 16, 12),
                                   (rng.randrange(0, 5000, 4), rng.randrange(0, 5000, 4))])
def test_combine_joins_word_folds(na, nb):
    a, b = random_bytes(na), random_bytes(nb)
    start = rng.getrandbits(32)
    assert rawbytes.combine(rawbytes.fold(a, start), rawbytes.fold(b, 0), nb) == \
        rawbytes.fold(a + b, start)


@pytest.mark.parametrize("na,nb", [(0, 0), (0, 7), (7, 0), (1, 1), (3, 100001), (65537, 5),
                                   (rng.randrange(5000), rng.randrange(5000))])
def test_crc32_combine_joins_crcs(na, nb):
    a, b = random_bytes(na), random_bytes(nb)
    assert rawbytes.crc32_combine(zlib.crc32(a), zlib.crc32(b), nb) == zlib.crc32(a + b)


def test_combine_over_lengths_too_large_to_hold():
    # 2**33 + 4 bytes of zeros after a: B's register folded from 0 over zeros
    # is 0, so only the length shifts A's register. Checked through halves
    # that are combined the same way, against a length that fits.
    a = random_bytes(64)
    big = 2**33 + 4
    shifted = rawbytes.combine(rawbytes.fold(a), 0, big)
    half = rawbytes.combine(rawbytes.combine(rawbytes.fold(a), 0, 2**32), 0, 2**32 + 4)
    assert shifted == half
    zeros = bytes(1 << 20)
    assert rawbytes.combine(rawbytes.fold(a), 0, len(zeros)) == rawbytes.fold(a + zeros)
    assert rawbytes.crc32_combine(zlib.crc32(a), zlib.crc32(zeros), len(zeros)) == \
        zlib.crc32(a + zeros)


def numpy_cases():
    np = pytest.importorskip("numpy")
    base = np.frombuffer(random_bytes(4096), dtype=np.uint8)
    cases = {}
    for dtype in ["uint8", "int8", "uint16", "int32", "uint32", "int64", "float32", "float64",
                  "complex128", "bool"]:
        cases["numpy " + dtype] = base.view(dtype) if dtype != "bool" else (base & 1).astype(bool)
    cases["numpy 2-D"] = base.view(np.uint32).reshape(32, 32)
    cases["numpy offset slice"] = base[4:-8]
    cases["numpy read-only"] = base.copy()
    cases["numpy read-only"].flags.writeable = False
    cases["numpy structured"] = np.frombuffer(
        base.tobytes(), dtype=np.dtype([("a", "<u4"), ("b", "<f4")]))
    cases["numpy 0-D"] = np.array(0x12345678, dtype=np.uint32)
    return cases


def buffer_cases(tmp_path):
    data = random_bytes(4096)
    cases = {
        "bytes": data,
        "bytearray": bytearray(data),
        "memoryview": memoryview(data),
        "memoryview slice, unaligned": memoryview(bytearray(data))[1:1 + 2048],
        "memoryview cast": memoryview(data).cast("I"),
        "memoryview 2-D": memoryview(data).cast("B", (64, 64)),
        "array.array I": array.array("I", data),
        "array.array d": array.array("d", data),
        "ctypes array": (ctypes.c_uint8 * len(data)).from_buffer_copy(data),
    }
    path = tmp_path / "mapped"
    path.write_bytes(data)
    with open(path, "rb") as f:
        cases["mmap"] = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    return cases


def test_every_buffer_type(tmp_path):
    cases = buffer_cases(tmp_path)
    try:
        cases.update(numpy_cases())
    except pytest.skip.Exception:
        pass
    for name, obj in cases.items():
        raw = bytes(memoryview(obj).cast("B")) if memoryview(obj).ndim else bytes(memoryview(obj))
        assert rawbytes.crc32(obj) == zlib.crc32(raw), name
        if len(raw) % 4 == 0:
            assert rawbytes.fold(obj) == word_fold_zlib(raw), name
    cases["mmap"].close()


def test_numpy_of_every_dtype():
    np = pytest.importorskip("numpy")
    for name, a in numpy_cases().items():
        raw = a.tobytes()
        assert rawbytes.crc32(a) == zlib.crc32(raw), name
        if len(raw) % 4 == 0:
            assert rawbytes.fold(a) == word_fold_zlib(raw), name
    big = np.arange(1 << 20, dtype=np.uint32)
    assert rawbytes.fold(big) == word_fold_zlib(big.tobytes())


def test_data_is_read_in_place():
    # A copy of 64 MiB would show in the interpreter's allocations.
    data = bytearray(64 << 20)
    view = memoryview(data)[4:]
    tracemalloc.start()
    try:
        rawbytes.fold(view)
        rawbytes.crc32(view)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert peak < 1 << 20


def test_a_buffer_stays_locked_while_summed():
    # The exporter cannot resize while its buffer is held; afterwards it can.
    data = bytearray(b"\0" * 64)
    rawbytes.fold(data)
    data.extend(b"1234")
    assert rawbytes.fold(data) == word_fold_zlib(bytes(data))


def not_contiguous():
    cases = {
        "memoryview step 2": memoryview(bytes(64))[::2],
        "memoryview 2-D column": memoryview(bytes(64)).cast("B", (8, 8))[:, ::2]
        if sys.version_info >= (3, 12) else memoryview(bytes(64))[::4],
    }
    try:
        import numpy as np
    except ImportError:
        return cases
    a = np.zeros((8, 8), dtype=np.uint32)
    cases["numpy column slice"] = a[:, ::2]
    cases["numpy Fortran order"] = np.asfortranarray(a)
    cases["numpy transposed"] = a.T
    cases["numpy reversed"] = a[0, ::-1]
    return cases


@pytest.mark.parametrize("name", list(not_contiguous()))
@pytest.mark.parametrize("function", [rawbytes.fold, rawbytes.crc32])
def test_non_contiguous_is_refused(name, function):
    with pytest.raises(BufferError, match="not C-contiguous"):
        function(not_contiguous()[name])


@pytest.mark.parametrize("obj", ["text", 7, 1.5, None, [1, 2, 3, 4], (1, 2, 3, 4), object()])
@pytest.mark.parametrize("function", [rawbytes.fold, rawbytes.crc32])
def test_not_a_buffer_is_a_type_error(obj, function):
    with pytest.raises(TypeError, match="buffer protocol"):
        function(obj)


@pytest.mark.parametrize("n", [1, 2, 3, 5, 6, 7, 4097])
def test_fold_refuses_partial_words(n):
    with pytest.raises(ValueError, match="multiple of four"):
        rawbytes.fold(bytes(n))
    assert rawbytes.crc32(bytes(n)) == zlib.crc32(bytes(n))


@pytest.mark.parametrize("call,error", [
    (lambda: rawbytes.fold(b"", -1), OverflowError),
    (lambda: rawbytes.fold(b"", 2**32), OverflowError),
    (lambda: rawbytes.fold(b"", 2**64), OverflowError),
    (lambda: rawbytes.fold(b"", 1.0), TypeError),
    (lambda: rawbytes.fold(b"", "ffffffff"), TypeError),
    (lambda: rawbytes.combine(-1, 0, 0), OverflowError),
    (lambda: rawbytes.combine(0, 2**32, 0), OverflowError),
    (lambda: rawbytes.combine(0, 0, -4), OverflowError),
    (lambda: rawbytes.combine(0, 0, 2**64), OverflowError),
    (lambda: rawbytes.combine(0, 0, 4.0), TypeError),
    (lambda: rawbytes.crc32_combine(2**32, 0, 0), OverflowError),
    (lambda: rawbytes.crc32_combine(0, 0, -1), OverflowError),
    (lambda: rawbytes.fold(), TypeError),
    (lambda: rawbytes.fold(b"", 0, 0), TypeError),
    (lambda: rawbytes.combine(0, 0), TypeError),
    (lambda: rawbytes.kernel(1), TypeError),
])
def test_argument_errors(call, error):
    with pytest.raises(error):
        call()


def test_arguments_by_keyword():
    data = random_bytes(64)
    assert rawbytes.fold(data=data, register=5) == rawbytes.fold(data, 5)
    assert rawbytes.crc32(data=data, value=5) == zlib.crc32(data, 5)
    assert rawbytes.combine(reg_a=1, reg_b=2, count_b=8) == rawbytes.combine(1, 2, 8)
    assert rawbytes.crc32_combine(crc_a=1, crc_b=2, count_b=3) == rawbytes.crc32_combine(1, 2, 3)


@pytest.mark.parametrize("function", [rawbytes.fold, rawbytes.crc32])
def test_the_gil_is_released_during_a_large_sum(function):
    # With a switch interval far longer than the test, a thread gives up
    # the GIL only when it blocks or a C function lets it go. The main
    # thread counts while another sums 256 MiB of untouched mapped pages:
    # it can count at all only if the sum let the GIL go. Nothing is timed.
    size = 256 << 20
    interval = sys.getswitchinterval()
    sys.setswitchinterval(100.0)
    try:
        with mmap.mmap(-1, size) as pages:
            started, finished = threading.Event(), threading.Event()

            def run():
                started.set()
                function(pages)
                finished.set()

            worker = threading.Thread(target=run)
            worker.start()
            started.wait()
            count = 0
            while not finished.is_set():
                count += 1
                time.sleep(0)  # lets the worker take the GIL back when done
            worker.join()
    finally:
        sys.setswitchinterval(interval)
    assert count > 0, "the main thread never ran while another thread summed"


def test_threads_sum_correctly_together():
    datas = [random_bytes(1 << 20) for _ in range(8)]
    results = [None] * len(datas)

    def run(i):
        results[i] = (rawbytes.fold(datas[i]), rawbytes.crc32(datas[i]))

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(datas))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [(word_fold_zlib(d), zlib.crc32(d)) for d in datas]


# The kernels' names, read from the one table as CMake reads them.
with open(os.path.join(REPO, "crc", "crc_kernel_table.h")) as table:
    KERNEL_NAMES = re.findall(r'\{CrcKernel::[a-z0-9_]+,\s*"([a-z0-9_]+)"', table.read())


def test_kernel_names_this_cpus_kernel():
    assert rawbytes.kernel() in KERNEL_NAMES


def test_every_kernel_through_the_module():
    # CRC_FAST_KERNEL, read on the first sum, picks the kernel; each that
    # this CPU runs must give the references' sums.
    script = ("import rawbytes, sys; d = sys.stdin.buffer.read(); "
              "print(rawbytes.fold(d), rawbytes.crc32(d), rawbytes.crc32(d[3:]), rawbytes.kernel())")
    data = random_bytes((1 << 16) + 256)
    ran = set()
    for name in KERNEL_NAMES:
        out = subprocess.run([sys.executable, "-c", script], input=data, check=True,
                             capture_output=True, env=dict(os.environ, CRC_FAST_KERNEL=name)).stdout
        reg, crc, tail, active = out.decode().split()
        assert [int(reg), int(crc), int(tail)] == \
            [word_fold_zlib(data), zlib.crc32(data), zlib.crc32(data[3:])], active
        ran.add(active)
    assert "portable" in ran


def test_version():
    with open(os.path.join(REPO, "VERSION")) as f:
        release = f.readline().strip()
    assert rawbytes.__version__ == release
    assert rawbytes.library_version == release


def test_importing_rawbytes_imports_no_dask():
    code = "import sys, rawbytes; print(sorted(m for m in sys.modules if m.split('.')[0] in ('dask', 'distributed', 'numpy')))"
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True)
    assert out.stdout.strip() == "[]"


def test_help_documents_every_function():
    text = pydoc.render_doc(rawbytes, renderer=pydoc.plaintext)
    for line in ["fold(data, register=4294967295)", "combine(reg_a, reg_b, count_b)",
                 "crc32(data, value=0)", "crc32_combine(crc_a, crc_b, count_b)", "kernel()",
                 "zlib.crc32", "sealsum", "multiple", "GIL"]:
        assert line in text, line


def test_stubs_match_the_functions():
    stub_path = os.path.join(os.path.dirname(rawbytes.__file__), "_rawbytes.pyi")
    assert os.path.exists(os.path.join(os.path.dirname(rawbytes.__file__), "py.typed"))
    with open(stub_path) as f:
        tree = ast.parse(f.read())
    stubs = {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}
    assert sorted(stubs) == sorted(n for n in rawbytes.__all__ if callable(getattr(rawbytes, n)))
    for name, node in stubs.items():
        runtime = inspect.signature(getattr(rawbytes, name))
        args = node.args.args
        assert [a.arg for a in args] == list(runtime.parameters), name
        defaults = [ast.literal_eval(d) for d in node.args.defaults]
        assert defaults == [p.default for p in runtime.parameters.values()
                            if p.default is not inspect.Parameter.empty], name


def test_the_examples_in_the_documentation():
    import doctest
    result = doctest.testmod(rawbytes, verbose=False)
    assert result.attempted >= 3 and result.failed == 0
