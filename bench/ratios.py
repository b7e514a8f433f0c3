#!/usr/bin/env python3
"""Prints each CRC path's throughput and its ratio to zlib's crc32.

Reads Google Benchmark JSON output (a file name, or standard input):
    crc_bench --benchmark_format=json | python3 ratios.py
"""
import json
import sys


def size_label(size):
    for unit, scale in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if size >= scale and size % scale == 0:
            return f"{size // scale} {unit}"
    return f"{size} B"


def main():
    source = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    with source:
        report = json.load(source)
    # With --benchmark_repetitions the median stands for each case; a single
    # run is its own figure.
    rates = {}
    medians = {}
    order = []
    for run in report["benchmarks"]:
        if "bytes_per_second" not in run or run.get("error_occurred"):
            continue
        kind = run.get("run_type", "iteration")
        if kind == "aggregate" and run.get("aggregate_name") != "median":
            continue
        path, _, size = run.get("run_name", run["name"]).partition("/")
        if path not in order:
            order.append(path)
        key = (path, int(size.split("/")[0]))
        (medians if kind == "aggregate" else rates)[key] = run["bytes_per_second"]
    rates.update(medians)
    sizes = sorted({size for _, size in rates})
    context = report.get("context", {})
    print(f"{context.get('host_name', '')}  {context.get('num_cpus', '?')} CPUs "
          f"@ {context.get('mhz_per_cpu', '?')} MHz")
    print(f"{'path':<12}" + "".join(f"{size_label(s):>22}" for s in sizes))
    for path in order:
        cells = []
        for size in sizes:
            rate = rates.get((path, size))
            base = rates.get(("zlib", size))
            if rate is None:
                cells.append(f"{'-':>22}")
            elif base:
                cells.append(f"{rate / 1e9:>9.2f} GB/s {rate / base:>6.2f}x")
            else:
                cells.append(f"{rate / 1e9:>15.2f} GB/s")
        print(f"{path:<12}" + "".join(cells))
    return 0


if __name__ == "__main__":
    sys.exit(main())
