#!/usr/bin/env python3
"""Checks the binary boundary of every shipped plug-in file: what it exports,
what it imports and from where, and that loading it runs none of its code.

usage: check_boundary.py windows DIST_DIR | linux DIST_DIR
"""
import re
import subprocess
import sys
from pathlib import Path

PE_FILES = {
    "sealfold.mexw32": {
        "libmx.dll": {"mxCreateNumericArray", "mxGetClassID", "mxGetM", "mxGetN", "mxGetPr"},
        "libmex.dll": {"mexErrMsgTxt", "mexPrintf"},
    },
    "rawsingle.dll": {
        "libmx.dll": {"mxCreateDoubleMatrix", "mxGetPr", "mxGetClassID",
                      "mxGetNumberOfElements", "mxGetElementSize", "mxIsSparse", "mxGetNzmax"},
        "libmex.dll": {"mexErrMsgTxt"},
    },
}

ELF_FILES = {
    "sealfold.mexglx": {
        "libmx.so": {"mxCreateNumericArray", "mxGetClassID", "mxGetM", "mxGetN", "mxGetPr"},
        "libmex.so": {"mexErrMsgTxt", "mexPrintf"},
    },
    "rawsingle.mexglx": {
        "libmx.so": {"mxCreateDoubleMatrix", "mxGetPr", "mxGetClassID",
                     "mxGetNumberOfElements", "mxGetElementSize", "mxIsSparse", "mxGetNzmax"},
        "libmex.so": {"mexErrMsgTxt"},
    },
}
ELF_EXPORTS = {"mexFunction", "mexVersion"}
# Exactly these: no libc, no compiler runtime, no MATLAB library that is not used.
ELF_NEEDED = {"libmx.so", "libmex.so"}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def pe_imports(dump):
    imports = {}
    current = None
    for line in dump.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            current = imports.setdefault(m.group(1).lower(), set())
            continue
        m = re.match(r"\s*[0-9a-f]+\s+(\d+|<none>)\s+(\S+)?\s*$", line)
        if current is not None and m:
            # An import by ordinal has no member name.
            current.add(m.group(2) or "#ordinal")
        elif line.strip() == "" or line.startswith(" vma:"):
            continue
    return imports


def pe_exports(dump):
    base = int(re.search(r"Ordinal Base\s+(\d+)", dump).group(1))
    count = int(re.search(r"Export Address Table\s+([0-9a-f]+)", dump).group(1), 16)
    names = {}
    section = dump.split("[Ordinal/Name Pointer] Table", 1)[1]
    for line in section.splitlines()[1:]:
        m = re.match(r"\s*\[\s*(\d+)\]\s+(\S+)\s*$", line)
        if not m:
            break
        names[m.group(2)] = base + int(m.group(1))
    return names, count


def check_pe(path, expected):
    name = path.name
    header = run("i686-w64-mingw32-objdump", "-f", str(path))
    check("file format pei-i386" in header, f"{name}: not a PE32 i386 image")
    dump = run("i686-w64-mingw32-objdump", "-p", str(path))
    check(re.search(r"Characteristics.*\n(.*\n)*?\s+DLL\b", dump) is not None,
          f"{name}: not a DLL")
    m = re.search(r"^Name\s+[0-9a-f]+\s+(\S+)", dump, re.M)
    check(m is not None and m.group(1) == name,
          f"{name}: export directory names {m.group(1) if m else 'nothing'}")
    exports, count = pe_exports(dump)
    check(exports == {"_mexFunction": 1} and count == 1,
          f"{name}: exports {exports} ({count} in the address table), want _mexFunction @1")
    imports = pe_imports(dump)
    for dll, names in expected.items():
        check(imports.get(dll) == names,
              f"{name}: imports {sorted(imports.get(dll, []))} from {dll}, want {sorted(names)}")
    for dll in imports:
        check(dll in expected, f"{name}: imports from {dll}")
    # Imports that bypass the import table: delay-loaded and bound ones.
    for entry, what in (("b", "Bound Import"), ("d", "Delay Import")):
        m = re.search(rf"Entry {entry} ([0-9a-f]+) ([0-9a-f]+) {what} Directory", dump)
        check(m is not None and int(m.group(1), 16) == 0 and int(m.group(2), 16) == 0,
              f"{name}: has a {what} Directory")
    check(re.search(r"AddressOfEntryPoint\s+00000000\b", dump) is not None,
          f"{name}: has an entry point, so loading it runs code")
    tls = re.search(r"Entry 9 [0-9a-f]+ ([0-9a-f]+) Thread Storage", dump)
    check(tls is None or int(tls.group(1), 16) == 0, f"{name}: has TLS callbacks")


def check_elf(path, expected):
    name = path.name
    header = run("readelf", "-hW", str(path))
    check(re.search(r"Class:\s+ELF32", header) is not None, f"{name}: not ELF32")
    check(re.search(r"Machine:\s+Intel 80386", header) is not None, f"{name}: not i386")
    check(re.search(r"Type:\s+DYN", header) is not None, f"{name}: not a shared object")

    dynamic = run("readelf", "-dW", str(path))
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)
    check(sorted(needed) == sorted(ELF_NEEDED),
          f"{name}: needs {sorted(needed)}, want exactly {sorted(ELF_NEEDED)}")
    for tag in ("RPATH", "RUNPATH"):
        check(f"({tag})" not in dynamic, f"{name}: has a {tag}")
    for tag in ("INIT", "FINI", "INIT_ARRAY", "FINI_ARRAY", "PREINIT_ARRAY"):
        check(f"({tag})" not in dynamic, f"{name}: has {tag}, so loading it runs code")

    versions = run("readelf", "-VW", str(path))
    # Version index -> (file, name, flags) for every version the object needs.
    needs = {}
    current_file = None
    for line in versions.splitlines():
        m = re.search(r"File: (\S+)\s+Cnt:", line)
        if m:
            current_file = m.group(1)
        m = re.search(r"Name: (\S+)\s+Flags: (.+?)\s+Version: (\d+)", line)
        if m and current_file:
            needs[int(m.group(3))] = (current_file, m.group(1), m.group(2).strip())
    defs = re.findall(r"Flags: (\S+)\s+Index: \d+\s+Cnt: \d+\s+Name: (\S+)", versions)
    check(("none", "MEX") in defs, f"{name}: defines no version node MEX ({defs})")
    for index, (lib, version, flags) in needs.items():
        check(version == "v7.0" and flags == "none",
              f"{name}: needs {lib} at {version} ({flags}), want v7.0, not weak")

    symbols = run("readelf", "--dyn-syms", "-W", str(path))
    imported = {}
    exported = set()
    for line in symbols.splitlines():
        fields = line.split()
        if len(fields) < 8 or not fields[0].rstrip(":").isdigit():
            continue
        _, _, _, kind, bind, _, ndx, symbol = fields[:8]
        index = int(fields[8].strip("()")) if len(fields) > 8 else None
        if bind == "LOCAL":
            continue
        if ndx == "UND":
            base, _, version = symbol.partition("@")
            check(bind == "GLOBAL", f"{name}: {symbol} is bound {bind}")
            lib = needs.get(index, (None,))[0]
            check(version == "v7.0" and lib is not None,
                  f"{name}: {symbol} is not bound at a v7.0 of a library")
            imported.setdefault(lib, set()).add(base)
        elif ndx == "ABS" and symbol == "MEX":
            continue  # the linker's marker for the version node itself
        else:
            check(kind == "FUNC" and bind == "GLOBAL", f"{name}: exports {symbol} as {kind} {bind}")
            base, _, version = symbol.partition("@@")
            check(version == "MEX", f"{name}: exports {symbol}, not the default at MEX")
            exported.add(base)
    check(exported == ELF_EXPORTS, f"{name}: exports {sorted(exported)}")
    for lib, names in expected.items():
        check(imported.get(lib) == names,
              f"{name}: imports {sorted(imported.get(lib, []))} from {lib}, want {sorted(names)}")
    for lib in imported:
        check(lib in expected, f"{name}: imports from {lib}")


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("windows", "linux"):
        sys.exit(__doc__)
    dist = Path(sys.argv[2])
    files = PE_FILES if sys.argv[1] == "windows" else ELF_FILES
    for file, expected in files.items():
        path = dist / file
        if not path.exists():
            failures.append(f"{path} is missing")
        elif sys.argv[1] == "windows":
            check_pe(path, expected)
        else:
            check_elf(path, expected)
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(files)} files checked, {len(failures)} problems")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
