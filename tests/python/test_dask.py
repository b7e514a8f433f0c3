"""rawbytes.dask.checksum_files on a LocalCluster of three worker processes,
against sealsum and zlib.crc32 on this machine."""
import os
import random
import subprocess
import threading
import zlib

import pytest

distributed = pytest.importorskip("distributed")
import rawbytes.dask as rdask  # noqa: E402
from conftest import reversed_words  # noqa: E402

rng = random.Random(8786)


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    cluster = distributed.LocalCluster(
        n_workers=3, processes=True, threads_per_worker=2, dashboard_address=None,
        local_directory=str(tmp_path_factory.mktemp("dask")))
    with distributed.Client(cluster) as client:
        yield client
    cluster.close()


# name: size in bytes. Sizes that are not a multiple of four have no
# word-order checksum.
FILES = {"empty": 0, "one word": 4, "one chunk": 4000, "exactly two chunks": 8192,
         "many chunks": 25 * 4096 + 12, "odd, one chunk": 4001, "odd, many chunks": 7 * 4096 + 3}


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("files")
    paths = {}
    for name, size in FILES.items():
        path = folder / name.replace(" ", "_").replace(",", "")
        path.write_bytes(rng.randbytes(size))
        paths[name] = str(path)
    return paths


def sealsum_sums(sealsum, paths):
    out = subprocess.run([sealsum, "--", *paths], check=True, capture_output=True, text=True)
    sums = {}
    for line, path in zip(out.stdout.splitlines(), paths):
        digits, name = line.split()[0], line.split("  ")[-1]
        assert name == path
        sums[path] = int(digits, 16)
    return sums


def word_sum(path):
    with open(path, "rb") as f:
        return zlib.crc32(reversed_words(f.read()))


def crc32_sum(path):
    with open(path, "rb") as f:
        return zlib.crc32(f.read())


@pytest.mark.parametrize("chunk_size", [4096, 4 * 1000 + 4, rdask.DEFAULT_CHUNK_SIZE])
def test_crc32_equals_zlib(client, files, chunk_size):
    paths = list(files.values())
    assert rdask.checksum_files(paths, client=client, algorithm="crc32",
                                chunk_size=chunk_size) == {p: crc32_sum(p) for p in paths}


@pytest.mark.parametrize("chunk_size", [4096, 4 * 1000 + 4, rdask.DEFAULT_CHUNK_SIZE])
def test_word_equals_sealsum(client, files, sealsum, chunk_size):
    paths = [p for name, p in files.items() if FILES[name] % 4 == 0]
    expected = sealsum_sums(sealsum, paths)
    assert expected == {p: word_sum(p) for p in paths}
    assert rdask.checksum_files(paths, client=client, chunk_size=chunk_size) == expected


def test_word_equals_the_reference_in_tiny_chunks(client, tmp_path):
    path = tmp_path / "words"
    path.write_bytes(rng.randbytes(48))
    for algorithm, expected in [("word", word_sum(path)), ("crc32", crc32_sum(path))]:
        assert rdask.checksum_files([path], client=client, algorithm=algorithm,
                                    chunk_size=4) == {str(path): expected}


def test_ranges_are_summed_on_several_workers(client, files):
    with distributed.get_task_stream(client) as stream:
        rdask.checksum_files([files["many chunks"]], client=client, chunk_size=4096)
    workers = {task["worker"] for task in stream.data if "_sum_range" in task["key"]}
    assert len(workers) >= 2


def test_the_current_client_by_default(client, files):
    path = files["many chunks"]
    assert rdask.checksum_files([path], chunk_size=4096) == {path: word_sum(path)}


def test_keys_are_the_paths_as_given(client, files, monkeypatch):
    folder, name = os.path.split(files["one chunk"])
    monkeypatch.chdir(folder)
    result = rdask.checksum_files([name, files["one chunk"], name], client=client)
    assert result == {name: word_sum(name), files["one chunk"]: word_sum(name)}


def test_word_refuses_a_length_not_a_multiple_of_four(client, files):
    with pytest.raises(ValueError, match="odd_one_chunk.*multiple of four"):
        rdask.checksum_files([files["odd, one chunk"]], client=client)


def test_a_missing_file_names_the_file_and_the_worker(client, tmp_path):
    path = str(tmp_path / "absent")
    with pytest.raises(FileNotFoundError) as caught:
        rdask.checksum_files([path], client=client)
    message = str(caught.value)
    assert path in message
    workers = client.scheduler_info()["workers"]
    assert any(f"worker {address}" in message for address in workers), message


def test_a_file_missing_on_one_worker_names_that_worker(client, tmp_path):
    # /proc/self/cwd is each process's own working folder, so one path names
    # a file on the worker that works in "present" and nothing on the
    # others: a filesystem that is not shared.
    present, absent = tmp_path / "present", tmp_path / "absent"
    present.mkdir()
    absent.mkdir()
    (present / "data").write_bytes(rng.randbytes(64 * 4096))
    workers = sorted(client.scheduler_info()["workers"])
    before = client.run(os.getcwd)
    try:
        client.run(os.chdir, str(present), workers=workers[:1])
        client.run(os.chdir, str(absent), workers=workers[1:])
        with pytest.raises(FileNotFoundError) as caught:
            rdask.checksum_files(["/proc/self/cwd/data"], client=client, chunk_size=4096)
    finally:
        for worker, folder in before.items():
            client.run(os.chdir, folder, workers=[worker])
    message = str(caught.value)
    assert "/proc/self/cwd/data" in message
    assert any(f"worker {address}" in message for address in workers[1:]), message


def test_a_directory_has_no_sum(client, tmp_path):
    with pytest.raises(OSError, match=str(tmp_path)):
        rdask.checksum_files([tmp_path], client=client)


def test_a_range_of_a_file_that_changed_has_no_sum(tmp_path):
    # The worker's step alone, outside Dask: a state taken before a change.
    path = str(tmp_path / "changing")
    with open(path, "wb") as f:
        f.write(bytes(64))
    state = rdask._file_state(path)
    assert rdask._sum_range(path, 0, 64, state, "crc32", 0) == zlib.crc32(bytes(64))
    for change in [b"\1" * 64, bytes(60), bytes(68)]:
        with open(path, "wb") as f:
            f.write(change)
        os.utime(path, ns=(1, 1))  # a new modification time, whatever the clock's step
        with pytest.raises(rdask.FileChangedError, match="changing.*changed"):
            rdask._sum_range(path, 0, 60, state, "crc32", 0)


def test_a_file_changing_during_the_run(client, tmp_path):
    # A writer turns the file between two states of different sizes; every
    # run must give one state's sum or FileChangedError, never a mix.
    path = tmp_path / "moving"
    first, second = rng.randbytes(64 * 4096), rng.randbytes(64 * 4096 + 4)
    path.write_bytes(first)
    sums = {zlib.crc32(first), zlib.crc32(second)}
    stop = threading.Event()

    def writer():
        with open(path, "r+b", buffering=0) as f:
            state = 0
            while not stop.wait(0.002):
                state ^= 1
                data = second if state else first
                f.truncate(len(data))
                os.pwrite(f.fileno(), data, 0)

    thread = threading.Thread(target=writer)
    thread.start()
    outcomes = []
    try:
        for _ in range(15):
            try:
                result = rdask.checksum_files([path], client=client, algorithm="crc32",
                                              chunk_size=4096)
                outcomes.append(result[str(path)])
            except rdask.FileChangedError as error:
                assert str(path) in str(error) and "on worker tcp://" in str(error)
                outcomes.append("changed")
    finally:
        stop.set()
        thread.join()
    assert all(o == "changed" or o in sums for o in outcomes), outcomes
    assert "changed" in outcomes


@pytest.mark.parametrize("kwargs,error", [
    ({"chunk_size": 0}, ValueError), ({"chunk_size": -4}, ValueError),
    ({"chunk_size": 6}, ValueError), ({"chunk_size": 4.0}, TypeError),
    ({"chunk_size": True}, TypeError), ({"algorithm": "crc32c"}, ValueError),
    ({"algorithm": None}, ValueError),
])
def test_argument_errors(client, files, kwargs, error):
    with pytest.raises(error):
        rdask.checksum_files([files["one chunk"]], client=client, **kwargs)


def test_one_path_instead_of_a_list_is_refused(client, files):
    with pytest.raises(TypeError, match="collection of paths"):
        rdask.checksum_files(files["one chunk"], client=client)


def test_no_files(client):
    assert rdask.checksum_files([], client=client) == {}
