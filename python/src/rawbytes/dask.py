"""Checksums of files summed across a Dask cluster.

checksum_files() splits each file into byte ranges; each range is read and
summed by a Dask worker itself, and only the range's 32-bit sum comes back.
The client joins the sums with rawbytes.combine or rawbytes.crc32_combine,
which need each range's length, not its data. So no file data passes
through the scheduler or the client, and the client need not see the files
at all: every worker must read them at the same path (a shared filesystem),
and each worker needs rawbytes installed.

This module needs Dask's distributed scheduler; rawbytes itself does not.
"""
import os
import stat
from typing import Dict, Iterable, List, Optional, Tuple, Union

try:
    import distributed
except ImportError as error:  # pragma: no cover - depends on the installation
    raise ImportError(
        "rawbytes.dask needs Dask's distributed scheduler: install python3-distributed "
        "(Debian) or the extra rawbytes[dask]"
    ) from error

from ._rawbytes import combine, crc32, crc32_combine, fold

__all__ = ["checksum_files", "FileChangedError", "ALGORITHMS", "DEFAULT_CHUNK_SIZE"]

# "word": the finished word-order checksum, as sealsum prints it;
# "crc32": the standard CRC-32, as zlib.crc32 returns it.
ALGORITHMS = ("word", "crc32")
DEFAULT_CHUNK_SIZE = 64 << 20
# A worker reads its range in blocks of this size, a multiple of four, so
# that its memory does not grow with the chunk size.
_READ_BLOCK = 4 << 20
_WORD_START = 0xFFFFFFFF

PathArg = Union[str, "os.PathLike[str]"]


class FileChangedError(OSError):
    """A file changed (in size, modification or change time, or identity)
    while it was being summed: it has no sum."""


def _worker_address() -> str:
    try:
        return distributed.get_worker().address
    except ValueError:
        return "(no worker: called outside Dask)"


# What tells one state of a file from another. The device number is left
# out: on a network filesystem each machine numbers it in its own way.
_State = Tuple[int, int, int, int]


def _state_of(status: os.stat_result) -> _State:
    return (status.st_size, status.st_mtime_ns, status.st_ctime_ns, status.st_ino)


def _open(path: str):
    try:
        handle = open(path, "rb", buffering=0)
    except OSError as error:
        raise OSError(
            error.errno, f"cannot open on worker {_worker_address()}: {error.strerror}", path
        ) from None
    try:
        if not stat.S_ISREG(os.fstat(handle.fileno()).st_mode):
            raise OSError(f"{path}: not a regular file, on worker {_worker_address()}")
    except BaseException:
        handle.close()
        raise
    return handle


def _file_state(path: str) -> _State:
    """On a worker: the file's size and what identifies its present state."""
    with _open(path) as handle:
        return _state_of(os.fstat(handle.fileno()))


def _changed(path: str) -> FileChangedError:
    return FileChangedError(f"{path}: changed while being summed, on worker {_worker_address()}")


def _sum_range(path: str, offset: int, length: int, state: _State, algorithm: str,
               start: int) -> int:
    """On a worker: the sum of length bytes of path from offset, folded from
    start, provided that the file is in state before and after the read."""
    with _open(path) as handle:
        fd = handle.fileno()
        if _state_of(os.fstat(fd)) != state:
            raise _changed(path)
        buffer = bytearray(min(length, _READ_BLOCK))
        view = memoryview(buffer)
        value = start
        done = 0
        while done < length:
            want = min(length - done, len(buffer))
            filled = 0
            while filled < want:
                got = os.preadv(fd, [view[filled:want]], offset + done + filled)
                if got == 0:
                    raise _changed(path)  # it ended early: it shrank
                filled += got
            # want is a multiple of four for the word order: so are the
            # range and the block.
            if algorithm == "word":
                value = fold(view[:want], value)
            else:
                value = crc32(view[:want], value)
            done += want
        if _state_of(os.fstat(fd)) != state:
            raise _changed(path)
        return value


def _ranges(size: int, chunk_size: int) -> List[Tuple[int, int]]:
    return [(offset, min(chunk_size, size - offset)) for offset in range(0, size, chunk_size)]


def checksum_files(paths: Iterable[PathArg], *, client: Optional["distributed.Client"] = None,
                   algorithm: str = "word", chunk_size: int = DEFAULT_CHUNK_SIZE) -> Dict[str, int]:
    """The checksum of each file, summed on the workers of a Dask cluster.

    paths: the files, as the workers name them (a relative path is taken
      from the client's working folder). The result maps each path, as
      given, to its checksum.
    client: a distributed.Client; None takes the current one.
    algorithm: "word", the finished word-order checksum that sealsum prints
      (a file's length must be a multiple of four), or "crc32", the standard
      CRC-32 that zlib.crc32 returns.
    chunk_size: the bytes of each range, a positive multiple of four.

    A file that a worker cannot open raises OSError naming the file and that
    worker; one that changes while it is summed raises FileChangedError.
    Neither gives a sum.
    """
    if algorithm not in ALGORITHMS:
        raise ValueError(f"algorithm must be one of {ALGORITHMS}, not {algorithm!r}")
    if isinstance(chunk_size, bool) or not isinstance(chunk_size, int):
        raise TypeError(f"chunk_size must be an int, not {type(chunk_size).__name__}")
    if chunk_size <= 0 or chunk_size % 4 != 0:
        raise ValueError(f"chunk_size must be a positive multiple of four, not {chunk_size}")
    if isinstance(paths, (str, bytes, os.PathLike)):
        raise TypeError("paths must be a collection of paths, not one path")
    names = [os.fspath(path) for path in paths]
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"each path must be a str or os.PathLike[str], not {name!r}")
    if client is None:
        client = distributed.get_client()

    unique = list(dict.fromkeys(names))
    where = {name: os.path.abspath(name) for name in unique}
    futures = []
    try:
        states = client.map(_file_state, [where[name] for name in unique], pure=False)
        futures += states
        sums = {}
        for name, state in zip(unique, client.gather(states)):
            size = state[0]
            if algorithm == "word" and size % 4 != 0:
                raise ValueError(f"{name}: {size} bytes, not a multiple of four: it has no "
                                 "word-order checksum")
            parts = _ranges(size, chunk_size)
            starts = [_WORD_START if algorithm == "word" and index == 0 else 0
                      for index in range(len(parts))]
            sums[name] = (parts, [client.submit(_sum_range, where[name], offset, length, state,
                                                algorithm, start, pure=False)
                                  for (offset, length), start in zip(parts, starts)])
            futures += sums[name][1]
        result = {}
        for name in unique:
            parts, pending = sums[name]
            values = client.gather(pending)
            result[name] = _join(algorithm, parts, values)
    except BaseException:
        client.cancel(futures)
        raise
    return {name: result[name] for name in names}


def _join(algorithm: str, parts: List[Tuple[int, int]], values: List[int]) -> int:
    if algorithm == "word":
        register = _WORD_START
        for index, ((_, length), value) in enumerate(zip(parts, values)):
            register = value if index == 0 else combine(register, value, length)
        return register ^ 0xFFFFFFFF
    crc = 0
    for (_, length), value in zip(parts, values):
        crc = crc32_combine(crc, value, length)
    return crc
