"""Builds the extension rawbytes._rawbytes over librawbytes-crc.

Where the library comes from, chosen by the environment:
  RAWBYTES_CRC_STATIC=FILE      link this librawbytes-crc.a into the module
                                (the wheel: nothing to install beside it)
  RAWBYTES_CRC_SHARED_DIR=DIR   link librawbytes-crc.so from DIR, which the
                                module then needs at run time (Debian's
                                python3-rawbytes, over librawbytes-crc1)
  neither                       CMake builds librawbytes-crc.a from the
                                repository into the build folder, and it is
                                linked statically
RAWBYTES_SOURCE_DIR names the repository (default: the folder above this one).
"""
import os
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

here = os.path.dirname(os.path.abspath(__file__))
source_dir = os.environ.get("RAWBYTES_SOURCE_DIR") or os.path.dirname(here)


def release_version():
    for folder in (here, source_dir):
        path = os.path.join(folder, "VERSION")
        if os.path.exists(path):
            with open(path, encoding="ascii") as f:
                return f.readline().strip()
    sys.exit(f"setup.py: no VERSION file in {here} or {source_dir}")


def link_static(ext, archive):
    ext.extra_objects.append(archive)
    # The library is C++; its static objects need the C++ runtime. Its
    # symbols stay inside the module instead of joining the process's.
    ext.libraries += ["stdc++", "m"]
    ext.extra_link_args.append("-Wl,--exclude-libs,ALL")


class BuildExt(build_ext):
    def build_extensions(self):
        static = os.environ.get("RAWBYTES_CRC_STATIC")
        shared = os.environ.get("RAWBYTES_CRC_SHARED_DIR")
        for ext in self.extensions:
            if shared:
                ext.library_dirs.append(shared)
                ext.libraries.append("rawbytes-crc")
            else:
                link_static(ext, static or self.build_library())
        super().build_extensions()

    def build_library(self):
        build = os.path.join(os.path.abspath(self.build_temp), "librawbytes-crc")
        subprocess.check_call([
            "cmake", "-S", source_dir, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
            "-DRAWBYTES_BUILD_TESTS=OFF", "-DRAWBYTES_BUILD_BENCH=OFF",
            "-DRAWBYTES_BUILD_PLUGINS=OFF", "-DRAWBYTES_BUILD_TOOLS=OFF",
            "-DRAWBYTES_INSTALL=OFF"])
        subprocess.check_call(["cmake", "--build", build, "--target", "rawbytes_crc_static",
                               "-j", str(os.cpu_count() or 1)])
        return os.path.join(build, "crc", "librawbytes-crc.a")


version = release_version()
setup(
    version=version,
    ext_modules=[Extension(
        "rawbytes._rawbytes",
        sources=["ext/rawbytes_module.c"],
        include_dirs=[os.path.join(source_dir, "crc", "include")],
        define_macros=[("RAWBYTES_PY_VERSION", f'"{version}"')],
        extra_compile_args=["-std=c11", "-Wall", "-Wextra", "-Wshadow", "-Werror"],
    )],
    cmdclass={"build_ext": BuildExt},
)
