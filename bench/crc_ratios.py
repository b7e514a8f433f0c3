#!/usr/bin/env python3
"""Prints each CRC path's throughput and its ratios to ISA-L, to zlib, to the
main loop alone of its width (the ceiling) and of its -O2 build to the
Release build.

Reads Google Benchmark JSON output (a file name, or standard input):
    crc_bench --benchmark_format=json | python3 crc_ratios.py
With repetitions, each case's best round stands for it. The kernels' names
come from the run itself (crc_bench records the library's list).
"""
import json
import sys

BASES = ("isal", "zlib")
# A memory read with no CRC: a ceiling, not a contender.
REFERENCES = ("read-only",)
LOOP = "-loop"
O2 = " -O2"
# The dispatcher through the shared library's C entry, rawbytes_crc_fold.
SHARED = "shared-c-api"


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
    print(f"{'':<16}" + "".join(f"{size_label(s):>10}" for s in sizes))
    for name, cells in rows:
        print(f"{name:<16}" + "".join(f"{c:>10}" for c in cells))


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
    kernels = [k for k in context.get("crc_kernels", "").split(",") if k]
    active = context.get("crc_dispatcher_runs", "?")
    rounds = max((r.get("repetitions", 1) for r in report["benchmarks"]), default=1)
    print(f"{cpu_name()}: {context.get('num_cpus', '?')} CPUs visible, "
          f"{context.get('mhz_per_cpu', '?')} MHz; best of {rounds} rounds; "
          f"the dispatcher runs {active}")

    def ratio(path, base, size, fmt="{:.2f}x"):
        rate, ref = rates.get((path, size)), rates.get((base, size))
        return "-" if rate is None or not ref else fmt.format(rate / ref)

    ours = [p for p in ["dispatcher"] + kernels if p in order]
    ours_o2 = [p + O2 for p in ours if p + O2 in order]
    loops = [k + LOOP for k in kernels if k + LOOP in order]
    known = set(BASES + REFERENCES) | set(ours) | set(ours_o2) | set(loops) | {SHARED, "bytewise"}
    shown = ([p for p in BASES if p in order] + ours + ours_o2 + loops +
             [p for p in (SHARED, "bytewise") + REFERENCES if p in order] +
             [p for p in order if p not in known])
    table("GB/s", sizes,
          [(p, [("-" if rates.get((p, s)) is None else f"{rates[(p, s)] / 1e9:.2f}")
                for s in sizes]) for p in shown])
    contenders = ours + ours_o2 + [p for p in (SHARED, "bytewise") if p in order]
    for base in BASES:
        table(f"ratio to {base}", sizes,
              [(p, [ratio(p, base, s) for s in sizes]) for p in contenders])

    # Each carry-less path beside its width's main loop alone.
    def loop_of(path):
        name = path[:-len(O2)] if path.endswith(O2) else path
        return (active if name == "dispatcher" else name) + LOOP

    table("ratio to the main loop alone of its width (the ceiling)", sizes,
          [(p, [ratio(p, loop_of(p), s, "{:.2f}") for s in sizes])
           for p in ours + ours_o2 if loop_of(p) in order])
    table("-O2 build / Release build", sizes,
          [(p, [ratio(p + O2, p, s, "{:.2f}") for s in sizes]) for p in ours if p + O2 in order])
    row = []
    for s in sizes:
        best = max((rates.get((k, s), 0.0) for k in kernels), default=0.0)
        rate = rates.get(("dispatcher", s))
        row.append("-" if rate is None or not best else f"{rate / best:.3f}")
    table("dispatcher / best kernel", sizes, [("dispatcher", row)])
    return 0


if __name__ == "__main__":
    sys.exit(main())
