#!/usr/bin/env python3
"""Prints sealsum_bench's figures: best times, rates and the ratios that matter.

    sealsum_bench --benchmark_format=json | python3 sealsum_ratios.py
    python3 sealsum_ratios.py sealsum_bench.json
"""
import json
import sys

from crc_ratios import cpu_name


def main():
    source = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    with source:
        report = json.load(source)
    context = report["context"]
    size = int(context["file_bytes"])
    cores = int(context["cores"])
    # Best of the repetitions: the run least disturbed by the rest of a shared
    # machine. Times are in milliseconds.
    best = {}
    order = []
    for run in report["benchmarks"]:
        if run.get("aggregate_name") != "min" or run.get("error_occurred"):
            continue
        # "sealsum/jobs:15/iterations:1/repeats:7/manual_time" -> "sealsum/jobs:15"
        name = run["run_name"].split("/iterations:")[0]
        best[name] = run["real_time"] / 1e3
        order.append(name)

    tree_files = int(context.get("tree_files", 0))
    tree_bytes = int(context.get("tree_bytes", 0))
    print(f"{size / (1 << 30):.2f} GiB page-cached file, {cores} cores, {cpu_name()}")
    if tree_files:
        print(f"tree: {tree_files} page-cached files, {tree_bytes / 1e6:.0f} MB")
    print(f"{'':34} {'best s':>9} {'GB/s':>8}")
    for name in order:
        bytes_done = tree_bytes if name.startswith("tree_") else size
        print(f"{name:34} {best[name]:9.4f} {bytes_done / best[name] / 1e9:8.2f}")

    all_jobs = f"sealsum/jobs:{cores}"
    print()
    goals = [
        (f"sealsum -j {cores} / Python zlib.crc32", all_jobs, "python_zlib", 8.0),
        (f"sealsum -j {cores} / ISA-L, one thread", all_jobs, "isal_mapped", 3.0),
        ("sealsum -j 1 / ISA-L, one thread", "sealsum/jobs:1", "isal_mapped", 1.0),
        ("sealsum -j 1 / MAP_POPULATE and ISA-L", "sealsum/jobs:1", "isal_populated", 0.95),
        (f"sealsum -j {cores} / mapped memory read, {cores} threads", all_jobs,
         f"memory_mapped/threads:{cores}", None),
        ("sealsum -j 1 / mapped memory read, one thread", "sealsum/jobs:1",
         "memory_mapped/threads:1", None),
    ]
    tree_all = f"tree_sealsum/jobs:{cores}"
    goals += [
        (f"tree: sealsum -j {cores} / cksum", tree_all, "tree_cksum", 4.0 if cores >= 8 else None),
        (f"tree: sealsum -j {cores} / xxhsum -H1", tree_all, "tree_xxhsum", None),
        ("tree: sealsum on cores 0,1 / cksum", "tree_sealsum/cpus:0,1", "tree_cksum", 1.5),
        ("tree: sealsum -j 1 / cksum", "tree_sealsum/jobs:1", "tree_cksum", None),
    ]
    for label, ours, theirs, goal in goals:
        if ours not in best or theirs not in best:
            continue
        # A speed ratio: how many times faster ours is.
        ratio = best[theirs] / best[ours]
        verdict = ""
        if goal is not None:
            verdict = f"  (goal >= {goal:.2f}x: {'met' if ratio >= goal else 'NOT met'})"
        print(f"{label:52} {ratio:6.2f}x{verdict}")


if __name__ == "__main__":
    main()
