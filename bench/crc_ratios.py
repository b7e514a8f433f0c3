#!/usr/bin/env python3
"""Prints each CRC path's throughput and its ratios to ISA-L, to zlib, to the
main loop alone of its kernel (the ceiling), to that loop without the byte
reversal (the port's ceiling) and of its -O2 build to the Release build.

Reads Google Benchmark JSON output (a file name, or standard input):
    crc_bench --benchmark_format=json | python3 crc_ratios.py
With repetitions, each case's best round stands for it. Every size is run at
a 64-byte-aligned buffer and at offset 16: the GB/s tables show both, side
by side; each ratio table shows the worse of the two. The kernels' names
come from the run itself (crc_bench records the library's table).
"""
import json
import sys

BASES = ("isal", "zlib")
# A memory read with no CRC: a ceiling, not a contender.
REFERENCES = ("read-only",)
LOOP = "-loop"
PLAIN = "-plain"
O2 = " -O2"
# The dispatcher through the shared library's C entry, rawbytes_crc_fold.
SHARED = "shared-c-api"


class ReportError(Exception):
    """A benchmark report that is missing or not what crc_bench writes."""


def read_report(name):
    """The JSON report in the file name ("-" or None: standard input)."""
    what = "standard input" if name in (None, "-") else name
    try:
        if name in (None, "-"):
            report = json.load(sys.stdin)
        else:
            with open(name) as source:
                report = json.load(source)
    except OSError as error:
        raise ReportError(f"{what}: cannot read the benchmark report: {error.strerror}")
    except json.JSONDecodeError as error:
        raise ReportError(f"{what}: not a JSON benchmark report ({error})")
    if not isinstance(report, dict) or not isinstance(report.get("benchmarks"), list):
        raise ReportError(f"{what}: no \"benchmarks\" list; is it Google Benchmark's JSON output?")
    return report


def parse_case(name):
    """'isal/bytes:1024/offset:16' -> ('isal', 1024, 16)."""
    path, *args = name.split("/")
    fields = dict(arg.split(":", 1) for arg in args if ":" in arg)
    try:
        return path, int(fields["bytes"]), int(fields.get("offset", 0))
    except (KeyError, ValueError):
        raise ReportError(f"case {name!r}: no bytes:N argument")


def load_rates(report):
    """The best bytes per second of each (path, size, offset), and the paths
    in the run's order."""
    rates = {}
    order = []
    for run in report["benchmarks"]:
        if not isinstance(run, dict) or "name" not in run:
            raise ReportError("a benchmark entry without a name")
        if run.get("run_type", "iteration") != "iteration" or run.get("error_occurred"):
            continue
        if "bytes_per_second" not in run:
            continue
        path, size, offset = parse_case(run.get("run_name", run["name"]))
        if path not in order:
            order.append(path)
        key = (path, size, offset)
        rates[key] = max(rates.get(key, 0.0), float(run["bytes_per_second"]))
    if not rates:
        raise ReportError("no timed case in the report")
    return rates, order


def size_label(size):
    for unit, scale in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if size >= scale and size % scale == 0:
            return f"{size // scale} {unit}"
    return f"{size} B"


def cpu_name():
    """The model name, with the CPUID family and model (a virtual machine's
    model name often says little)."""
    fields = {}
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                key, _, value = line.partition(":")
                fields.setdefault(key.strip(), value.strip())
                if not line.strip():
                    break
    except OSError:
        pass
    name = fields.get("model name", "unknown CPU")
    if "cpu family" in fields and "model" in fields:
        name += f" (family {fields['cpu family']}, model {fields['model']})"
    return name


def table(title, sizes, rows):
    print(f"\n{title}")
    print(f"{'':<20}" + "".join(f"{size_label(s):>10}" for s in sizes))
    for name, cells in rows:
        print(f"{name:<20}" + "".join(f"{c:>10}" for c in cells))


def main():
    try:
        report = read_report(sys.argv[1] if len(sys.argv) > 1 else None)
        rates, order = load_rates(report)
    except ReportError as error:
        print(f"crc_ratios.py: {error}", file=sys.stderr)
        return 1
    sizes = sorted({size for _, size, _ in rates})
    offsets = sorted({offset for _, _, offset in rates})
    context = report.get("context", {})
    kernels = [k for k in context.get("crc_kernels", "").split(",") if k]
    active = context.get("crc_dispatcher_runs", "?")
    rounds = max((r.get("repetitions", 1) for r in report["benchmarks"]), default=1)
    print(f"{cpu_name()}: {context.get('num_cpus', '?')} CPUs visible, "
          f"{context.get('mhz_per_cpu', '?')} MHz; best of {rounds} rounds; "
          f"the dispatcher runs {active}")

    # The worse alignment's ratio.
    def ratio(path, base, size, fmt="{:.2f}x"):
        found = []
        for offset in offsets:
            rate, ref = rates.get((path, size, offset)), rates.get((base, size, offset))
            if rate is not None and ref:
                found.append(rate / ref)
        return fmt.format(min(found)) if found else "-"

    ours = [p for p in ["dispatcher"] + kernels if p in order]
    ours_o2 = [p + O2 for p in ours if p + O2 in order]
    loops = [k + suffix for k in kernels for suffix in (LOOP, PLAIN) if k + suffix in order]
    known = set(BASES + REFERENCES) | set(ours) | set(ours_o2) | set(loops) | {SHARED, "bytewise"}
    shown = ([p for p in BASES if p in order] + ours + ours_o2 + loops +
             [p for p in (SHARED, "bytewise") + REFERENCES if p in order] +
             [p for p in order if p not in known])
    for offset in offsets:
        table(f"GB/s, buffer {offset} bytes past a 64-byte boundary", sizes,
              [(p, [("-" if rates.get((p, s, offset)) is None
                     else f"{rates[(p, s, offset)] / 1e9:.2f}") for s in sizes]) for p in shown])
    contenders = ours + ours_o2 + [p for p in (SHARED, "bytewise") if p in order]
    for base in BASES:
        table(f"ratio to {base}, the worse alignment", sizes,
              [(p, [ratio(p, base, s) for s in sizes]) for p in contenders])

    # Each carry-less path beside its kernel's main loop alone, with and
    # without the reversal.
    def loop_of(path, suffix):
        name = path[:-len(O2)] if path.endswith(O2) else path
        return (active if name == "dispatcher" else name) + suffix

    for suffix, what in ((LOOP, "its kernel's main loop alone (the ceiling)"),
                         (PLAIN, "that loop without the reversal (the port's ceiling)")):
        table(f"ratio to {what}, the worse alignment", sizes,
              [(p, [ratio(p, loop_of(p, suffix), s, "{:.2f}") for s in sizes])
               for p in ours + ours_o2 if loop_of(p, suffix) in order])
    table("-O2 build / Release build, the worse alignment", sizes,
          [(p, [ratio(p + O2, p, s, "{:.2f}") for s in sizes]) for p in ours if p + O2 in order])
    row = []
    for s in sizes:
        worst = None
        for offset in offsets:
            best = max((rates.get((k, s, offset), 0.0) for k in kernels), default=0.0)
            rate = rates.get(("dispatcher", s, offset))
            if rate is not None and best:
                worst = rate / best if worst is None else min(worst, rate / best)
        row.append("-" if worst is None else f"{worst:.3f}")
    table("dispatcher / best kernel, the worse alignment", sizes, [("dispatcher", row)])
    return 0


if __name__ == "__main__":
    sys.exit(main())
