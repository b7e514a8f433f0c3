"""CRC-32 at the speed of the CPU's carry-less multiplier, over any buffer.

Two byte orders of one CRC (the IEEE 802.3 polynomial, reflected):

- the word order of the MATLAB and Octave function sealfold and of the tool
  sealsum, over data read as little-endian 32-bit words:
  fold(data, register=0xFFFFFFFF) returns the unfinished register, and
  fold(data) ^ 0xFFFFFFFF is the checksum that sealsum prints;
- the standard CRC-32 of zip, gzip and PNG: crc32(data, value=0), exactly
  as zlib.crc32.

combine() and crc32_combine() join the sums of two pieces from the second
piece's length alone, so pieces may be summed anywhere (rawbytes.dask sums
files across a Dask cluster that way).

Data is any C-contiguous buffer, read in place without a copy: bytes,
bytearray, memoryview, array.array, mmap, numpy arrays of any dtype. Large
buffers are summed with the GIL released, so threads sum in parallel.
kernel() names the kernel this CPU runs.

    >>> import rawbytes
    >>> rawbytes.crc32(b"123456789") == 0xCBF43926
    True
    >>> "%08x" % (rawbytes.fold(b"dcba") ^ 0xFFFFFFFF)
    'ed82cd11'
"""
from ._rawbytes import __version__, combine, crc32, crc32_combine, fold, kernel, library_version

__all__ = ["fold", "combine", "crc32", "crc32_combine", "kernel", "library_version", "__version__"]
