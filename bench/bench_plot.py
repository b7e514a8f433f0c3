#!/usr/bin/env python3
"""Draws the benchmarks' JSON reports as PNG and SVG.

    bench_plot.py crc crc_bench.json OUT          -> OUT.png, OUT.svg
    bench_plot.py sealsum sealsum_bench.json OUT  -> OUT.png, OUT.svg

crc: GB/s against buffer size (log axes) for zlib, ISA-L, the dispatcher in
both builds, every kernel this CPU ran and the port's ceiling (the active
kernel's loop without the byte reversal); the 64-byte-aligned buffer solid,
offset 16 dashed. sealsum: the best time of each path as bars. Fails with a
message and status 1 when a report is missing or malformed.
"""
import sys

from crc_ratios import O2, PLAIN, ReportError, cpu_name, load_rates, read_report, size_label


def pyplot():
    try:
        import matplotlib
    except ImportError:
        raise ReportError("matplotlib is missing (Debian: apt-get install python3-matplotlib)")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def save(figure, prefix):
    for suffix in (".png", ".svg"):
        figure.savefig(prefix + suffix, dpi=120, bbox_inches="tight",
                       metadata={"Date": None} if suffix == ".svg" else None)
    print(f"wrote {prefix}.png and {prefix}.svg")


def plot_crc(report, prefix):
    rates, order = load_rates(report)
    context = report.get("context", {})
    kernels = [k for k in context.get("crc_kernels", "").split(",") if k]
    active = context.get("crc_dispatcher_runs", "")
    compiler = context.get("compiler", "unknown compiler")
    lines = [("zlib", "zlib"), ("isal", "ISA-L"), ("dispatcher", f"dispatcher ({active}), Release"),
             ("dispatcher" + O2, f"dispatcher ({active}), -O2")]
    lines += [(k, k) for k in kernels if k in order]
    lines.append((active + PLAIN, f"ceiling: {active}'s loop, no reversal"))
    lines = [(path, label) for path, label in lines if path in order]
    if not any(path.startswith("dispatcher") for path, _ in lines):
        raise ReportError("no dispatcher case in the report: is it crc_bench's?")
    plt = pyplot()
    figure, axes = plt.subplots(figsize=(10, 6.5))
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    offsets = sorted({offset for _, _, offset in rates})
    for index, (path, label) in enumerate(lines):
        colour = colours[index % len(colours)]
        for offset in offsets:
            points = sorted((size, rate) for (p, size, o), rate in rates.items()
                            if p == path and o == offset)
            if not points:
                continue
            axes.plot([s for s, _ in points], [r / 1e9 for _, r in points],
                      color=colour, linestyle="-" if offset == 0 else "--", marker=".",
                      label=label if offset == offsets[0] else None)
    sizes = sorted({size for _, size, _ in rates})
    axes.set_xscale("log", base=2)
    axes.set_yscale("log")
    axes.set_xticks(sizes)
    axes.set_xticklabels([size_label(s) for s in sizes])
    axes.set_xlabel("buffer size")
    axes.set_ylabel("GB/s (best round)")
    axes.grid(True, which="both", alpha=0.3)
    styles = ", ".join(f"offset {o}: {'solid' if o == 0 else 'dashed'}" for o in offsets)
    axes.set_title(f"Word-order CRC-32 on {cpu_name()}\n{compiler}; Release (-O3) and -O2 "
                   f"builds; buffer {styles}", fontsize=10)
    axes.legend(fontsize=8, loc="lower right")
    save(figure, prefix)


def plot_sealsum(report, prefix):
    context = report.get("context", {})
    best = {}
    order = []
    for run in report["benchmarks"]:
        if not isinstance(run, dict) or "run_name" not in run:
            raise ReportError("a benchmark entry without a run_name")
        if run.get("aggregate_name") != "min" or run.get("error_occurred"):
            continue
        name = run["run_name"].split("/iterations:")[0]
        best[name] = float(run["real_time"]) / 1e3
        order.append(name)
    try:
        size = int(context["file_bytes"])
        cores = int(context["cores"])
    except (KeyError, ValueError):
        raise ReportError("no file_bytes or cores in the context: is it sealsum_bench's?")
    bars = [("python_zlib", "Python zlib.crc32"), ("isal_mapped", "ISA-L, one thread"),
            ("memory_mapped/threads:1", "reading only, one thread"),
            ("sealsum/jobs:1", "sealsum -j 1"),
            (f"memory_mapped/threads:{cores}", f"reading only, {cores} threads"),
            (f"sealsum/jobs:{cores}", f"sealsum -j {cores}")]
    bars = [(name, label) for name, label in bars if name in best]
    if not bars:
        raise ReportError("none of sealsum_bench's cases in the report")
    plt = pyplot()
    figure, axes = plt.subplots(figsize=(9, 4.5))
    times = [best[name] for name, _ in bars]
    positions = range(len(bars))
    axes.barh(list(positions), times, color=["#888888" if "reading" in label else
                                             "#1f77b4" if "sealsum" in label else "#ff7f0e"
                                             for _, label in bars])
    axes.set_yticks(list(positions))
    axes.set_yticklabels([label for _, label in bars])
    axes.invert_yaxis()
    for position, seconds in zip(positions, times):
        axes.text(seconds, position, f" {seconds:.3f} s", va="center", fontsize=8)
    axes.set_xlabel("seconds, best round (shorter is faster)")
    axes.set_title(f"sealsum on a page-cached {size / (1 << 30):.2f} GiB file, "
                   f"{cpu_name()}, {cores} cores", fontsize=10)
    save(figure, prefix)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("crc", "sealsum"):
        print("usage: bench_plot.py crc|sealsum REPORT.json OUT", file=sys.stderr)
        return 2
    try:
        report = read_report(sys.argv[2])
        (plot_crc if sys.argv[1] == "crc" else plot_sealsum)(report, sys.argv[3])
    except ReportError as error:
        print(f"bench_plot.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
