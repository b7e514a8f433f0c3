#!/usr/bin/env python3
"""What an including project's build tree holds of the library's build.

  inspect_build.py werror BUILD SOURCE   the compile lines of SOURCE's files in
                                         BUILD/compile_commands.json: fails when
                                         there are none or one holds -Werror
  inspect_build.py cache BUILD PREFIX... fails on a cache entry of BUILD that is
                                         neither CMake's (FetchContent's and FindGit's too), the
                                         includer's (a PREFIX) nor RAWBYTES_…
Prints "inspect_build: ok: ..." as its last line only when everything held.
"""
import json
import os
import re
import shlex
import sys


def werror(build, source):
    source = os.path.realpath(source)
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    ours = [e for e in entries
            if os.path.realpath(os.path.join(e["directory"], e["file"])).startswith(source + os.sep)]
    if not ours:
        print(f"inspect_build: FAILED: no compile line of a file under {source}")
        return 1
    bad = []
    for e in ours:
        words = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        if any(w == "-Werror" or w.startswith("-Werror=") for w in words):
            bad.append(e["file"])
    for name in bad:
        print(f"inspect_build: -Werror in the compile line of {name}")
    if bad:
        print(f"inspect_build: FAILED: {len(bad)} of {len(ours)} compile lines hold -Werror")
        return 1
    print(f"inspect_build: ok: none of the library's {len(ours)} compile lines holds -Werror")
    return 0


def cache(build, prefixes):
    allowed = re.compile(
        r"^(CMAKE_|_CMAKE_|_GNUInstallDirs_|FETCHCONTENT_|RAWBYTES_)"
        r"|^rawbytes_(BINARY_DIR|SOURCE_DIR|IS_TOP_LEVEL)$"
        r"|^GIT_EXECUTABLE$"  # FindGit's, for FetchContent
        + "".join("|^" + re.escape(p) for p in prefixes))
    entries = []
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^([A-Za-z0-9_.+-]+):[A-Z]+=", line)
            if m:
                entries.append(m.group(1).removesuffix("-STRINGS").removesuffix("-ADVANCED"))
    bad = sorted({e for e in entries if not allowed.search(e)})
    for name in bad:
        print(f"inspect_build: cache entry without the RAWBYTES_ prefix: {name}")
    if bad or not entries:
        print("inspect_build: FAILED: " + ("no cache entries read" if not entries else
                                            f"{len(bad)} unprefixed cache entries"))
        return 1
    print(f"inspect_build: ok: every one of the {len(entries)} cache entries is CMake's, the includer's or prefixed")
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "werror":
        sys.exit(werror(sys.argv[2], sys.argv[3]))
    if len(sys.argv) >= 4 and sys.argv[1] == "cache":
        sys.exit(cache(sys.argv[2], sys.argv[3:]))
    print(__doc__)
    sys.exit(2)
