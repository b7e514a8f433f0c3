#!/usr/bin/env python3
"""Checks that a shared library defines exactly the expected dynamic symbols
(each in its version node) and carries the expected SONAME.

usage: check_exports.py --nm NM --readelf READELF --library LIB --soname NAME SYMBOL...
Prints "exports: ok ..." as its last line only when every check held.
"""
import argparse
import re
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", required=True)
    parser.add_argument("--readelf", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--soname", required=True)
    parser.add_argument("symbols", nargs="+")
    args = parser.parse_args()

    listing = subprocess.run([args.nm, "-D", "--defined-only", args.library],
                             check=True, capture_output=True, text=True).stdout
    defined = {}
    nodes = set()
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) < 3:
            continue
        kind, name = fields[1], fields[2]
        if kind == "A":  # a version node's own symbol (llvm-nm adds @@node)
            nodes.add(name.partition("@@")[0])
            continue
        base, _, node = name.partition("@@")
        defined[base] = (kind, node)

    failures = []
    expected = set(args.symbols)
    for name in sorted(expected - defined.keys()):
        failures.append(f"missing export: {name}")
    for name in sorted(defined.keys() - expected):
        failures.append(f"unexpected export: {name} ({defined[name][0]})")
    for name in sorted(expected & defined.keys()):
        kind, node = defined[name]
        if kind != "T":
            failures.append(f"{name} is of kind {kind}, not a function in .text")
        if not node or node not in nodes:
            failures.append(f"{name} has no version node")

    dynamic = subprocess.run([args.readelf, "-d", args.library],
                             check=True, capture_output=True, text=True).stdout
    sonames = re.findall(r"\(SONAME\)\s+Library soname: \[([^\]]+)\]", dynamic)
    if sonames != [args.soname]:
        failures.append(f"SONAME is {sonames}, not [{args.soname}]")

    for failure in failures:
        print(failure)
    if failures:
        print(f"exports: {len(failures)} problem(s) in {args.library}")
        return 1
    print(f"exports: ok, exactly {len(expected)} functions, SONAME {args.soname}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
