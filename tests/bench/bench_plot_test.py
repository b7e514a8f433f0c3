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
    # the worse ratio is 0.75.
    report = {"context": {"crc_kernels": "portable,vpclmul512x",
                          "crc_dispatcher_runs": "vpclmul512x", "compiler": "GCC test"},
              "benchmarks": [case("isal", 1024, 0, 100e9), case("isal", 1024, 16, 80e9),
                             case("dispatcher", 1024, 0, 110e9),
                             case("dispatcher", 1024, 0, 90e9),  # a slower round
                             case("dispatcher", 1024, 16, 60e9),
                             case("vpclmul512x-plain", 1024, 0, 120e9),
                             case("vpclmul512x-plain", 1024, 16, 120e9)]}
    good = os.path.join(work, "good.json")
    with open(good, "w") as out:
        json.dump(report, out)
    result = run(ratios, good)
    check(result.returncode == 0, f"crc_ratios.py on a valid report: {result.stderr.strip()}")
    lines = result.stdout.splitlines()
    try:
        at = lines.index("ratio to isal, the worse alignment")
        check(lines[at + 2].split() == ["dispatcher", "0.75x"], f"worse ratio: {lines[at + 2]!r}")
    except ValueError:
        check(False, "no ratio-to-isal table")
    check(any(line.split()[:2] == ["dispatcher", "110.00"] for line in lines),
          "the best round stands for the case")

    try:
        import matplotlib  # noqa: F401
        have_matplotlib = True
    except ImportError:
        have_matplotlib = False
    if have_matplotlib:
        prefix = os.path.join(work, "crc")
        for suffix in (".png", ".svg"):
            if os.path.exists(prefix + suffix):
                os.remove(prefix + suffix)
        result = run(plot, "crc", good, prefix)
        check(result.returncode == 0, f"bench_plot.py crc: {result.stderr.strip()}")
        for suffix in (".png", ".svg"):
            check(os.path.getsize(prefix + suffix) > 1000 if os.path.exists(prefix + suffix)
                  else False, f"bench_plot.py wrote {suffix}")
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
