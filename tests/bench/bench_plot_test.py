#!/usr/bin/env python3
"""bench_plot.py and crc_ratios.py on made-up reports: a missing or malformed
report fails with a message and status 1; the ratio tables take the worse
alignment; a valid report gives a PNG and an SVG. Prints
"bench_plot_test: ok" as its last line only when every check held.

usage: bench_plot_test.py BENCH_DIR WORK_DIR
"""
import json
import os
import subprocess
import sys


def run(*args):
    return subprocess.run([sys.executable, *args], capture_output=True, text=True)


def case(path, size, offset, rate):
    name = f"{path}/bytes:{size}/offset:{offset}"
    return {"name": name, "run_name": name, "run_type": "iteration", "repetitions": 1,
            "bytes_per_second": rate}


def main():
    bench, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    plot = os.path.join(bench, "bench_plot.py")
    ratios = os.path.join(bench, "crc_ratios.py")
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)
            print(f"FAILED: {what}")

    bad_json = os.path.join(work, "bad.json")
    with open(bad_json, "w") as out:
        out.write('{"benchmarks": [')
    not_a_report = os.path.join(work, "list.json")
    with open(not_a_report, "w") as out:
        json.dump([1, 2], out)
    missing = os.path.join(work, "missing.json")
    for script, args in ((plot, ["crc"]), (plot, ["sealsum"]), (ratios, [])):
        for report, words in ((missing, "cannot read"), (bad_json, "not a JSON"),
                              (not_a_report, "benchmarks")):
            result = run(script, *args, report, *([os.path.join(work, "out")] if args else []))
            check(result.returncode == 1 and words in result.stderr,
                  f"{os.path.basename(script)} {args} on {os.path.basename(report)}: "
                  f"status {result.returncode}, {result.stderr.strip()!r}")

    # ISA-L at 100 and 80; the dispatcher at 110 aligned and 60 at offset 16:
    # the worse ratio is 0.75. A main loop alone at 256 B is left out.
    report = {"context": {"crc_kernels": "portable,vpclmul512x",
                          "crc_dispatcher_runs": "vpclmul512x", "compiler": "GCC test",
                          "cpu_vendor": "amd", "cpu_family": "26", "cpu_model": "2"},
              "benchmarks": [case("isal", 1024, 0, 100e9), case("isal", 1024, 16, 80e9),
                             case("dispatcher", 1024, 0, 110e9),
                             case("dispatcher", 1024, 0, 90e9),  # a slower round
                             case("dispatcher", 1024, 16, 60e9),
                             case("isal", 256, 0, 50e9), case("isal", 256, 16, 50e9),
                             case("dispatcher", 256, 0, 60e9), case("dispatcher", 256, 16, 60e9),
                             case("vpclmul512x-plain", 256, 0, 500e9),
                             case("vpclmul512x-plain", 256, 16, 500e9),
                             case("vpclmul512x-plain", 1024, 0, 120e9),
                             case("vpclmul512x-plain", 1024, 16, 120e9)]}
    good = os.path.join(work, "good.json")
    with open(good, "w") as out:
        json.dump(report, out)
    result = run(ratios, good)
    check(result.returncode == 0, f"crc_ratios.py on a valid report: {result.stderr.strip()}")
    lines = result.stdout.splitlines()
    rows = {line.split()[0]: line.split()[1:] for line in lines if line.strip()}
    check(rows.get("dispatcher") == ["1.20x", "0.75x"], f"worse ratio: {rows.get('dispatcher')}")
    check(rows.get("vpclmul512x-plain") == ["-", "1.20x"],
          f"loop alone below 1 KiB left out: {rows.get('vpclmul512x-plain')}")
    check(any("Zen 5, family 26 (1Ah), model 2 (2h)" in line for line in lines),
          "the CPU named by its microarchitecture")
    check(not any("GB/s" in line for line in lines), "one table only without --all")
    result = run(ratios, "--all", good)
    check(result.returncode == 0 and any(line.split()[:3] == ["dispatcher", "60.00", "110.00"]
                                         for line in result.stdout.splitlines()),
          "--all: the best round stands for the case in the GB/s table")

    # The microarchitecture from vendor, family and model; unknown ones none.
    sys.path.insert(0, bench)
    from crc_ratios import microarchitecture
    for vendor, family, model, name in (("amd", 0x19, 0x11, "Zen 4"), ("amd", 0x19, 0x61, "Zen 4"),
                                        ("amd", 0x19, 0x21, "Zen 3"), ("amd", 0x1A, 0x44, "Zen 5"),
                                        ("amd", 0x17, 0x31, "Zen 2"),
                                        ("intel", 6, 0x8F, "Sapphire Rapids"),
                                        ("intel", 6, 0xCF, "Emerald Rapids"),
                                        ("intel", 6, 0x6A, "Ice Lake-SP"),
                                        ("intel", 6, 0x01, None), ("intel", 0x19, 0x11, None),
                                        ("hygon", 0x18, 0x01, None)):
        got = microarchitecture(vendor, family, model)
        check(got == name, f"microarchitecture({vendor}, {family:#x}, {model:#x}) = {got!r}")

    try:
        import matplotlib  # noqa: F401
        have_matplotlib = True
    except ImportError:
        have_matplotlib = False
    if have_matplotlib:
        prefix = os.path.join(work, "crc")
        written = [prefix + kind + suffix for kind in ("", "-ratio") for suffix in (".png", ".svg")]
        for name in written:
            if os.path.exists(name):
                os.remove(name)
        result = run(plot, "crc", good, prefix)
        check(result.returncode == 0, f"bench_plot.py crc: {result.stderr.strip()}")
        for name in written:
            check(os.path.getsize(name) > 1000 if os.path.exists(name) else False,
                  f"bench_plot.py wrote {os.path.basename(name)}")
        with open(prefix + "-ratio.svg") as svg:
            check("Zen 5" in svg.read(), "the ratio plot's title names the microarchitecture")
        sealsum = {"context": {"file_bytes": str(1 << 30), "cores": "4"}, "benchmarks": [
            {"name": n, "run_name": n + "/iterations:1/manual_time", "aggregate_name": "min",
             "real_time": t} for n, t in (("python_zlib", 1500.0), ("isal_mapped", 80.0),
                                          ("sealsum/jobs:1", 90.0), ("sealsum/jobs:4", 30.0))]}
        sealsum_json = os.path.join(work, "sealsum.json")
        with open(sealsum_json, "w") as out:
            json.dump(sealsum, out)
        result = run(plot, "sealsum", sealsum_json, os.path.join(work, "sealsum"))
        check(result.returncode == 0 and os.path.exists(os.path.join(work, "sealsum.svg")),
              f"bench_plot.py sealsum: {result.stderr.strip()}")
    else:
        print("matplotlib missing: the plots themselves NOT TESTED")

    if failures:
        return 1
    print("bench_plot_test: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
