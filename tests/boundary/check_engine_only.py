#!/usr/bin/env python3
"""Checks that a sealfold plug-in file holds the per-byte table fold alone:
no carry-less multiplication, no wide vector registers, no CPU probe, no
slice tables or fold constants, and the 1 KiB crcTable exactly once.

The same checks run, inverted, on the fast CRC library built by the same
compiler: there they must find what they look for, or they prove nothing.
The library's objects must also carry no start-up code, since its kernel is
chosen on the first call.

usage: check_engine_only.py --objdump OBJDUMP --fast LIBCRC_FAST.a PLUGIN...
       a PLUGIN that does not exist is reported and skipped (exit 77 when
       none exists)
"""
import argparse
import re
import struct
import subprocess
import sys
from pathlib import Path

POLY = 0xEDB88320
SKIPPED = 77

# Mnemonics of what only the fast library needs.
FORBIDDEN_MNEMONICS = re.compile(r"^(v?pclmul\w*|cpuid|xgetbv|crc32\w*)$")
WIDE_REGISTER = re.compile(r"%[yz]mm\d+|\b[yz]mm\d+\b")


def slice_tables():
    tables = [[0] * 256 for _ in range(16)]
    for i in range(256):
        value = i
        for _ in range(8):
            value = (value >> 1) ^ (POLY if value & 1 else 0)
        tables[0][i] = value
    for k in range(1, 16):
        for i in range(256):
            previous = tables[k - 1][i]
            tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFF]
    return tables


def reflect32(value):
    return int(f"{value:032b}"[::-1], 2)


def fold_constant(n):
    value = 1
    for _ in range(n):
        value = ((value << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if value & 0x80000000 else value << 1
    return reflect32(value) << 1


TABLES = slice_tables()
CRC_TABLE = struct.pack("<256I", *TABLES[0])
# Entries 1 to 4 of each further slice table: 16 bytes no other data has.
SLICE_PATTERNS = {f"slice table {k}": struct.pack("<4I", *TABLES[k][1:5]) for k in range(1, 16)}
# Published fold and Barrett constants as the carry-less code stores them.
CONSTANT_PATTERNS = {
    f"fold constant x^{n}": struct.pack("<Q", fold_constant(n)) for n in (96, 160, 480, 544, 1056)
}
CONSTANT_PATTERNS["Barrett quotient"] = struct.pack("<Q", 0xB4E5B025F7011641)


def mnemonics(objdump, path):
    """(mnemonic, line) for every instruction objdump decodes in the file."""
    out = subprocess.run([objdump, "-d", "--no-show-raw-insn", str(path)],
                         check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        # "  401000:\tmov    %eax,%ebx"
        parts = line.split("\t")
        if len(parts) >= 2 and parts[0].strip().endswith(":"):
            words = parts[1].split()
            if words:
                yield words[0], line.strip()


def findings(objdump, path):
    """What of the fast library's code and data the file holds."""
    found = []
    instructions = list(mnemonics(objdump, path))
    if not instructions:
        found.append("NO INSTRUCTIONS DECODED")
    bad = sorted({m for m, _ in instructions if FORBIDDEN_MNEMONICS.match(m)})
    if bad:
        found.append("instructions " + ", ".join(bad))
    wide = [line for _, line in instructions if WIDE_REGISTER.search(line)]
    if wide:
        found.append(f"{len(wide)} instructions on 256/512-bit registers, first: {wide[0]}")
    data = path.read_bytes()
    for name, pattern in {**SLICE_PATTERNS, **CONSTANT_PATTERNS}.items():
        if pattern in data:
            found.append(name)
    return found, data.count(CRC_TABLE)


# Constructors a sanitizer adds to every instrumented object; not ours.
SANITIZER_CTOR = re.compile(r"\b\S*(asan|ubsan|sancov)\S*module_ctor\b")


def start_up_sections(objdump, library):
    """Start-up entries (.init_array, .ctors) and what each one runs."""
    out = subprocess.run([objdump, "-r", str(library)], check=True, capture_output=True,
                         text=True).stdout
    entries = set()
    section = None
    for line in out.splitlines():
        header = re.match(r"RELOCATION RECORDS FOR \[(.*)\]:", line)
        if header:
            section = header.group(1)
            continue
        if section and re.match(r"\.(init_array|ctors)", section):
            fields = line.split()
            if len(fields) >= 3 and re.match(r"^[0-9a-fA-F]+$", fields[0]):
                if not SANITIZER_CTOR.search(fields[2]):
                    entries.add(f"{section} -> {fields[2]}")
    return sorted(entries)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--fast", required=True, type=Path)
    parser.add_argument("plugins", nargs="+", type=Path)
    args = parser.parse_args()
    failures = []

    # The library proves the checks can see what they look for.
    fast_found, _ = findings(args.objdump, args.fast)
    for expected in ("instructions", "slice table 15", "fold constant x^1056", "Barrett quotient"):
        if not any(f.startswith(expected) for f in fast_found):
            failures.append(f"{args.fast.name}: the check finds no {expected}; it would miss it")
    if "NO INSTRUCTIONS DECODED" in fast_found:
        failures.append(f"{args.fast.name}: objdump decoded nothing")
    sections = start_up_sections(args.objdump, args.fast)
    if sections:
        failures.append(f"{args.fast.name}: start-up code sections {', '.join(sections)}")
    print(f"{args.fast.name}: holds {'; '.join(fast_found)}; no start-up sections"
          if not sections else f"{args.fast.name}: start-up sections {sections}")

    checked = 0
    for plugin in args.plugins:
        if not plugin.exists():
            print(f"{plugin}: not built, NOT CHECKED")
            continue
        checked += 1
        found, tables = findings(args.objdump, plugin)
        for f in found:
            failures.append(f"{plugin.name}: holds {f}")
        if tables != 1:
            failures.append(f"{plugin.name}: crcTable found {tables} times, expected once")
        if not found and tables == 1:
            print(f"{plugin.name}: the per-byte table fold alone")

    for f in failures:
        print("FAIL " + f)
    if failures:
        return 1
    return 0 if checked else SKIPPED


if __name__ == "__main__":
    sys.exit(main())
