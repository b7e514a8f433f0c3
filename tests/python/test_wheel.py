"""The wheel in a fresh virtual environment, offline: it installs with
pip --no-index, imports from there without Dask, and sums."""
import os
import subprocess
import sys
import venv

import pytest

CHECK = r'''
import os, sys, zlib
import rawbytes
assert os.path.realpath(rawbytes.__file__).startswith(os.path.realpath(sys.prefix)), rawbytes.__file__
data = os.urandom(100003)
assert rawbytes.crc32(data) == zlib.crc32(data)
assert rawbytes.fold(b"dcba") ^ 0xFFFFFFFF == 0xED82CD11
import inspect
assert str(inspect.signature(rawbytes.fold)) == "(data, register=4294967295)"
assert "word-order" in rawbytes.fold.__doc__
here = os.path.dirname(rawbytes.__file__)
assert {"py.typed", "_rawbytes.pyi", "dask.py"} <= set(os.listdir(here)), os.listdir(here)
assert not any(m.split(".")[0] in ("dask", "distributed") for m in sys.modules)
try:
    import rawbytes.dask
except ImportError as error:
    assert "distributed" in str(error), error
else:
    raise AssertionError("rawbytes.dask imported without Dask")
print("wheel ok", rawbytes.__version__, rawbytes.kernel())
'''


def test_the_wheel_installs_offline_and_runs(tmp_path):
    wheel = os.environ.get("RAWBYTES_WHEEL")
    if not wheel:
        pytest.skip("no wheel given: set RAWBYTES_WHEEL")
    env_dir = tmp_path / "venv"
    venv.EnvBuilder(with_pip=True, system_site_packages=False).create(env_dir)
    python = str(env_dir / "bin" / "python")
    quiet = dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INDEX="1")
    run = subprocess.run([python, "-m", "pip", "install", "--no-index", wheel], env=quiet,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    run = subprocess.run([python, "-c", CHECK], capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 0 and run.stdout.startswith("wheel ok "), run.stdout + run.stderr
