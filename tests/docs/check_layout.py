#!/usr/bin/env python3
"""docs/layout.md against the tree, both ways.

It must name every top-level folder (as `NAME/`), every file of cmake/ and
scripts/ and every entry directly in tests/ (as `tests/NAME/` or
`tests/FILE`), each by its full path in backticks; and every path in
backticks that starts with a top-level folder must exist. The tree is git's list of tracked files where there is one,
else the folder as it is.

usage: check_layout.py REPO
"""

import os
import re
import subprocess
import sys


def tracked_files(repo):
    try:
        out = subprocess.run(["git", "-C", repo, "ls-files", "-z"], check=True,
                             capture_output=True).stdout
        files = [f for f in out.decode("utf-8").split("\0") if f]
        if files:
            return files
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for top, dirs, names in os.walk(repo):
        dirs[:] = [d for d in dirs if d not in (".git", "out", "dist")]
        for name in names:
            files.append(os.path.relpath(os.path.join(top, name), repo).replace(os.sep, "/"))
    return files


def main():
    repo = sys.argv[1]
    with open(os.path.join(repo, "docs", "layout.md"), encoding="utf-8") as page:
        text = page.read()
    named = set(re.findall(r"`([^`\s]+)`", text))
    files = tracked_files(repo)
    folders = {f.split("/")[0] for f in files if "/" in f and not f.startswith(".")}

    wanted = {folder + "/" for folder in folders}
    for f in files:
        if f.startswith(("cmake/", "scripts/")):
            wanted.add(f)
        elif f.startswith("tests/"):
            parts = f.split("/")
            wanted.add("tests/" + parts[1] + ("/" if len(parts) > 2 else ""))

    problems = [f"not named: `{path}`" for path in sorted(wanted - named)]
    # Every folder level of every file, and the files: what exists.
    existing = set(files)
    for f in files:
        parts = f.split("/")[:-1]
        existing.update("/".join(parts[:i]) + "/" for i in range(1, len(parts) + 1))
    # A name whose first part is a folder of the top (hidden ones too) is a
    # path from the top; others (`x86/` in crc/'s entry) are relative.
    tops = {f.split("/")[0] for f in files if "/" in f}
    for path in sorted(named):
        if "/" in path and path.split("/")[0] in tops and path not in existing:
            problems.append(f"named but missing: `{path}`")
    # The closing line of the shell suites' protocol (tests/support/steps.sh).
    for problem in problems:
        print(f"FAIL {problem}")
    if not problems:
        print(f"PASS docs/layout.md names all {len(wanted)} required paths, and each exists")
    print(f"layout: {0 if problems else 1} passed, 0 skipped, {len(problems)} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
