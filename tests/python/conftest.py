"""Shared helpers of the rawbytes Python tests: references written
independently of the library, and where the tests find the other programs.

RAWBYTES_SEALSUM names the sealsum program to compare with (default: the
one make puts in dist/native, when it is there); RAWBYTES_WHEEL names
the wheel that test_wheel.py installs into a fresh virtual environment."""
import os
import zlib

import pytest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
POLY = 0xEDB88320


def word_fold_bitwise(data, register=0xFFFFFFFF):
    """The word-order register, bit by bit: each 32-bit word's bytes enter
    the reflected CRC last byte first."""
    data = bytes(data)
    assert len(data) % 4 == 0
    for i in range(0, len(data), 4):
        for byte in reversed(data[i:i + 4]):
            register ^= byte
            for _ in range(8):
                register = (register >> 1) ^ (POLY if register & 1 else 0)
    return register


def reversed_words(data):
    data = bytes(data)
    out = bytearray(data)
    out[0::4], out[1::4], out[2::4], out[3::4] = data[3::4], data[2::4], data[1::4], data[0::4]
    return bytes(out)


def word_fold_zlib(data, register=0xFFFFFFFF):
    """The same register through zlib: the standard CRC-32 of the data with
    each word's bytes reversed, unfinished."""
    return zlib.crc32(reversed_words(data), register ^ 0xFFFFFFFF) ^ 0xFFFFFFFF


def sealsum_program():
    path = os.environ.get("RAWBYTES_SEALSUM") or os.path.join(REPO, "dist", "native", "sealsum")
    return path if os.access(path, os.X_OK) else None


@pytest.fixture
def sealsum():
    path = sealsum_program()
    if path is None:
        pytest.skip("no sealsum program: set RAWBYTES_SEALSUM")
    return path
