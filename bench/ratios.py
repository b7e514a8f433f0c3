#!/usr/bin/env python3
"""Prints each CRC path's throughput and its ratios to ISA-L and to zlib.

Reads Google Benchmark JSON output (a file name, or standard input):
    crc_bench --benchmark_format=json | python3 ratios.py
With repetitions, each case's best round stands for it.
"""
import json
import sys

BASES = ("isal", "zlib")
# A memory read with no CRC: a ceiling, not a contender.
REFERENCES = ("read-only",)
KERNELS = ("portable", "pclmul128", "vpclmul256", "vpclmul512")


def size_label(size):
    for unit, scale in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if size >= scale and size % scale == 0:
            return f"{size // scale} {unit}"
    return f"{size} B"


def cpu_name():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


def table(title, sizes, rows):
    print(f"\n{title}")
    print(f"{'':<12}" + "".join(f"{size_label(s):>10}" for s in sizes))
    for name, cells in rows:
        print(f"{name:<12}" + "".join(f"{c:>10}" for c in cells))


def main():
    source = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    with source:
        report = json.load(source)
    rates = {}
    order = []
    for run in report["benchmarks"]:
        if run.get("run_type", "iteration") != "iteration" or run.get("error_occurred"):
            continue
        if "bytes_per_second" not in run:
            continue
        path, _, size = run.get("run_name", run["name"]).partition("/")
        if path not in order:
            order.append(path)
        key = (path, int(size.split("/")[0]))
        rates[key] = max(rates.get(key, 0.0), run["bytes_per_second"])
    sizes = sorted({size for _, size in rates})
    context = report.get("context", {})
    rounds = max((r.get("repetitions", 1) for r in report["benchmarks"]), default=1)
    print(f"{cpu_name()}: {context.get('num_cpus', '?')} CPUs visible, "
          f"{context.get('mhz_per_cpu', '?')} MHz; best of {rounds} rounds")

    def cell(path, size, fmt):
        rate = rates.get((path, size))
        return "-" if rate is None else fmt(rate)

    shown = [p for p in BASES + ("dispatcher",) + KERNELS + ("bytewise",) + REFERENCES
             if p in order] + [p for p in order if p not in BASES + KERNELS + REFERENCES
                               + ("dispatcher", "bytewise")]
    table("GB/s", sizes,
          [(p, [cell(p, s, lambda r: f"{r / 1e9:.2f}") for s in sizes]) for p in shown])
    ours = [p for p in shown if p not in BASES + REFERENCES]
    for base in BASES:
        rows = []
        for p in ours:
            row = []
            for s in sizes:
                rate, ref = rates.get((p, s)), rates.get((base, s))
                row.append("-" if rate is None or not ref else f"{rate / ref:.2f}x")
            rows.append((p, row))
        table(f"ratio to {base}", sizes, rows)
    row = []
    for s in sizes:
        best = max((rates.get((k, s), 0.0) for k in KERNELS), default=0.0)
        rate = rates.get(("dispatcher", s))
        row.append("-" if rate is None or not best else f"{rate / best:.3f}")
    table("dispatcher / best kernel", sizes, [("dispatcher", row)])
    return 0


if __name__ == "__main__":
    sys.exit(main())
