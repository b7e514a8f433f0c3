#!/usr/bin/env python3
"""Prints one table: each CRC path's speed over ISA-L's at each size, the worse
of the two alignments, with the ceilings beside them. With --all, also the
GB/s at each alignment and the ratios to zlib, to each kernel's main loop
alone (the ceiling), to that loop without the byte reversal (the port's
ceiling), of the -O2 build to the Release build and of the dispatcher to the
best kernel.

Reads Google Benchmark JSON output (a file name, or standard input):
    crc_bench --benchmark_out=run.json; python3 crc_ratios.py [--all] run.json
With repetitions, each case's best round stands for it. Every size is run at
a 64-byte-aligned buffer and at offset 16. The kernels' names come from the
run itself (crc_bench records the kernels this CPU runs).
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


# (vendor, family, first model, last model, microarchitecture), as the
# vendors number them (family with the extended family added, model with the
# extended model).
MICROARCHITECTURES = (
    ("amd", 0x17, 0x00, 0x2F, "Zen / Zen+"),
    ("amd", 0x17, 0x30, 0xFF, "Zen 2"),
    ("amd", 0x19, 0x00, 0x0F, "Zen 3"),
    ("amd", 0x19, 0x10, 0x1F, "Zen 4"),
    ("amd", 0x19, 0x20, 0x5F, "Zen 3"),
    ("amd", 0x19, 0x60, 0x7F, "Zen 4"),
    ("amd", 0x19, 0xA0, 0xAF, "Zen 4"),
    ("amd", 0x1A, 0x00, 0xFF, "Zen 5"),
    ("intel", 6, 0x55, 0x55, "Skylake-SP / Cascade Lake"),
    ("intel", 6, 0x6A, 0x6C, "Ice Lake-SP"),
    ("intel", 6, 0x7D, 0x7E, "Ice Lake"),
    ("intel", 6, 0x8C, 0x8D, "Tiger Lake"),
    ("intel", 6, 0x8F, 0x8F, "Sapphire Rapids"),
    ("intel", 6, 0x97, 0x9A, "Alder Lake"),
    ("intel", 6, 0xA7, 0xA7, "Rocket Lake"),
    ("intel", 6, 0xAD, 0xAE, "Granite Rapids"),
    ("intel", 6, 0xB7, 0xB7, "Raptor Lake"),
    ("intel", 6, 0xBA, 0xBA, "Raptor Lake"),
    ("intel", 6, 0xBF, 0xBF, "Raptor Lake"),
    ("intel", 6, 0xCF, 0xCF, "Emerald Rapids"),
)
VENDOR_IDS = {"AuthenticAMD": "amd", "GenuineIntel": "intel", "HygonGenuine": "hygon"}


def microarchitecture(vendor, family, model):
    """The microarchitecture of a CPUID vendor, family and model, or None."""
    for known, fam, first, last, name in MICROARCHITECTURES:
        if vendor == known and family == fam and first <= model <= last:
            return name
    return None


def cpu_name(context=None):
    """The model name, with the microarchitecture where its family and model
    are known, and the CPUID family and model (a virtual machine's model name
    often says little). The run's own record of the CPU (crc_bench's context)
    wins over this machine's /proc/cpuinfo."""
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
    context = context or {}
    vendor = context.get("cpu_vendor", VENDOR_IDS.get(fields.get("vendor_id"), "other"))
    try:
        family = int(context.get("cpu_family", fields.get("cpu family")))
        model = int(context.get("cpu_model", fields.get("model")))
    except (TypeError, ValueError):
        return name
    if family == 0:
        return name
    known = microarchitecture(vendor, family, model)
    return (f"{name} ({known + ', ' if known else ''}"
            f"family {family} ({family:X}h), model {model} ({model:X}h))")


def table(title, sizes, rows):
    print(f"\n{title}")
    print(f"{'':<22}" + "".join(f"{size_label(s):>9}" for s in sizes))
    for name, cells in rows:
        print(f"{name:<22}" + "".join(f"{c:>9}" for c in cells))


# Below this many bytes a main loop alone does little or no work (a stride of
# eight 64-byte lanes is 512 bytes, of twelve 768): its figures mean nothing
# there, and neither the table nor the plot shows them.
LOOP_FROM = 1024


def is_loop(path):
    name = path[:-len(O2)] if path.endswith(O2) else path
    return name.endswith(LOOP) or name.endswith(PLAIN)


def paths_of(report, order):
    """The report's paths by role: ours (the dispatcher, the standard CRC-32
    and the kernels), their -O2 builds, the main loops, and the rest."""
    context = report.get("context", {})
    kernels = [k for k in context.get("crc_kernels", "").split(",") if k]
    ours = [p for p in ["dispatcher", "standard"] + kernels if p in order]
    ours_o2 = [p + O2 for p in ours if p + O2 in order]
    loops = [k + suffix for k in kernels for suffix in (LOOP, PLAIN) if k + suffix in order]
    return kernels, ours, ours_o2, loops


def main():
    args = sys.argv[1:]
    show_all = "--all" in args
    args = [a for a in args if a != "--all"]
    try:
        report = read_report(args[0] if args else None)
        rates, order = load_rates(report)
    except ReportError as error:
        print(f"crc_ratios.py: {error}", file=sys.stderr)
        return 1
    sizes = sorted({size for _, size, _ in rates})
    offsets = sorted({offset for _, _, offset in rates})
    context = report.get("context", {})
    kernels, ours, ours_o2, loops = paths_of(report, order)
    active = context.get("crc_dispatcher_runs", "?")
    rounds = max((r.get("repetitions", 1) for r in report["benchmarks"]), default=1)
    print(f"\n{cpu_name(context)}: {context.get('num_cpus', '?')} CPUs visible, "
          f"{context.get('mhz_per_cpu', '?')} MHz, pinned to CPU {context.get('pinned_cpu', '?')}; "
          f"{context.get('compiler', 'unknown compiler')}; best of {rounds} rounds; "
          f"the dispatcher runs {active}")

    # The worse alignment's ratio.
    def ratio(path, base, size, fmt="{:.2f}x"):
        if is_loop(path) and size < LOOP_FROM:
            return "-"
        found = []
        for offset in offsets:
            rate, ref = rates.get((path, size, offset)), rates.get((base, size, offset))
            if rate is not None and ref:
                found.append(rate / ref)
        return fmt.format(min(found)) if found else "-"

    extras = [p for p in (SHARED, "bytewise", "zlib") if p in order]
    ceilings = [p for p in (active + LOOP, active + PLAIN) + REFERENCES if p in order]
    bits = context.get("read_only_bits")
    names = {"read-only": f"read-only ({bits}-bit)" if bits else "read-only"}
    table("ours / ISA-L (crc32_gzip_refl), the worse of the two alignments; then the ceilings",
          sizes, [(names.get(p, p), [ratio(p, "isal", s) for s in sizes])
                  for p in ours + ours_o2 + extras + ceilings])
    if not show_all:
        return 0

    known = set(BASES + REFERENCES) | set(ours) | set(ours_o2) | set(loops) | {SHARED, "bytewise"}
    shown = ([p for p in BASES if p in order] + ours + ours_o2 + loops +
             [p for p in (SHARED, "bytewise") + REFERENCES if p in order] +
             [p for p in order if p not in known])
    for offset in offsets:
        table(f"GB/s, buffer {offset} bytes past a 64-byte boundary", sizes,
              [(p, [("-" if rates.get((p, s, offset)) is None
                     else f"{rates[(p, s, offset)] / 1e9:.2f}") for s in sizes]) for p in shown])
    contenders = ours + ours_o2 + [p for p in (SHARED, "bytewise") if p in order]
    table("ratio to zlib, the worse alignment", sizes,
          [(p, [ratio(p, "zlib", s) for s in sizes]) for p in contenders])

    # Each carry-less path beside its kernel's main loop alone, with and
    # without the reversal.
    def loop_of(path, suffix):
        name = path[:-len(O2)] if path.endswith(O2) else path
        return (active if name in ("dispatcher", "standard") else name) + suffix

    for suffix, what in ((LOOP, "its kernel's main loop alone (the ceiling)"),
                         (PLAIN, "that loop without the reversal (the port's ceiling)")):
        table(f"ratio to {what}, the worse alignment, from {size_label(LOOP_FROM)}",
              [s for s in sizes if s >= LOOP_FROM],
              [(p, [ratio(p, loop_of(p, suffix), s, "{:.2f}") for s in sizes if s >= LOOP_FROM])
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
