#!/usr/bin/env python3
"""Draws the benchmarks' JSON reports as PNG and SVG.

    bench_plot.py crc crc_bench.json OUT          -> OUT.png, OUT.svg, OUT-ratio.png, OUT-ratio.svg
    bench_plot.py sealsum sealsum_bench.json OUT  -> OUT.png, OUT.svg

crc: GB/s against buffer size (log axes) for zlib, ISA-L, the dispatcher in
both builds, the standard CRC-32, every kernel this CPU ran and the port's
ceiling (the active kernel's loop without the byte reversal); the
64-byte-aligned buffer solid, offset 16 dashed. Beside it the ratio plot:
each of ours over ISA-L, the worse alignment, 1.0 marked, one line per
build and kernel, above a panel that shows the whole range. Main loops alone
are left out below 1 KiB, where they do little or no work. The titles name
the CPU by its microarchitecture where its family and model are known.
sealsum: the best time of each path as bars. Fails with a message and
status 1 when a report is missing or malformed.
"""
import sys

from crc_ratios import (LOOP_FROM, O2, PLAIN, ReportError, cpu_name, is_loop, load_rates, paths_of,
                        read_report, size_label)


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


# Markers and dashes that tell lines apart where their colours are alike.
MARKERS = ("o", "s", "^", "v", "D", "P", "X", "<", ">", "*", "h", "p")


def style(index):
    return {"marker": MARKERS[index % len(MARKERS)], "markersize": 5,
            "color": PALETTE[index % len(PALETTE)]}


PALETTE = ("#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf", "#8c564b",
           "#e377c2", "#7f7f7f", "#bcbd22", "#000000", "#aec7e8")


def size_axis(axes, sizes):
    axes.set_xscale("log", base=2)
    axes.set_xticks(sizes)
    axes.set_xticklabels([size_label(s) for s in sizes])
    axes.grid(True, which="both", alpha=0.3)


def plot_crc(report, prefix):
    rates, order = load_rates(report)
    context = report.get("context", {})
    kernels, ours, ours_o2, loops = paths_of(report, order)
    active = context.get("crc_dispatcher_runs", "")
    compiler = context.get("compiler", "unknown compiler")
    if "dispatcher" not in order and "dispatcher" + O2 not in order:
        raise ReportError("no dispatcher case in the report: is it crc_bench's?")
    sizes = sorted({size for _, size, _ in rates})
    offsets = sorted({offset for _, _, offset in rates})
    cpu = cpu_name(context)

    def label(path):
        names = {"zlib": "zlib", "isal": "ISA-L", "dispatcher": f"dispatcher ({active})",
                 "standard": "standard CRC-32", active + PLAIN: f"ceiling: {active}'s loop, no reversal"}
        name = path[:-len(O2)] if path.endswith(O2) else path
        return names.get(name, name) + (", -O2" if path.endswith(O2) else "")

    def points(path, offset):
        return sorted((size, rate) for (p, size, o), rate in rates.items()
                      if p == path and o == offset and not (is_loop(p) and size < LOOP_FROM))

    plt = pyplot()
    lines = ["zlib", "isal", "dispatcher", "dispatcher" + O2, "standard"] + \
        [k for k in kernels if k in order] + [active + PLAIN]
    lines = [path for path in dict.fromkeys(lines) if path in order]
    figure, axes = plt.subplots(figsize=(10, 6.5))
    for index, path in enumerate(lines):
        for offset in offsets:
            found = points(path, offset)
            if found:
                axes.plot([s for s, _ in found], [r / 1e9 for _, r in found],
                          linestyle="-" if offset == 0 else "--", **style(index),
                          label=label(path) if offset == offsets[0] else None)
    size_axis(axes, sizes)
    axes.set_yscale("log")
    axes.set_xlabel("buffer size")
    axes.set_ylabel("GB/s (best round)")
    styles = ", ".join(f"offset {o}: {'solid' if o == 0 else 'dashed'}" for o in offsets)
    axes.set_title(f"CRC-32 on {cpu}\n{compiler}; Release (-O3) and -O2 builds; buffer {styles}",
                   fontsize=10)
    axes.legend(fontsize=8, loc="lower right")
    save(figure, prefix)
    plt.close(figure)

    # Ours over ISA-L, the worse alignment.
    def worse_ratio(path):
        found = []
        for size in sizes:
            here = [rates[(path, size, o)] / rates[("isal", size, o)] for o in offsets
                    if (path, size, o) in rates and ("isal", size, o) in rates
                    and not (is_loop(path) and size < LOOP_FROM)]
            if here:
                found.append((size, min(here)))
        return found

    if "isal" not in order:
        return
    # Each kernel in both builds, the -O2 line in its Release line's colour;
    # of the loops alone only the dispatcher's kernel's, the ceilings.
    releases = [p for p in ours if worse_ratio(p)]
    shown = releases + [p for p in ours_o2 + [active + "-loop", active + PLAIN]
                        if p in order and worse_ratio(p)]
    figure, (near, whole) = plt.subplots(2, 1, figsize=(10, 10), height_ratios=(3, 2), sharex=True)
    for position, path in enumerate(shown):
        found = worse_ratio(path)
        o2 = path.endswith(O2)
        base = active if is_loop(path) else path[:-len(O2)] if o2 else path
        index = releases.index(base) if base in releases else position
        for axes in (near, whole):
            axes.plot([s for s, _ in found], [r for _, r in found],
                      linestyle=":" if is_loop(path) else "--" if o2 else "-", **style(index),
                      label=label(path) if axes is near else None)
    values = [r for p in shown for _, r in worse_ratio(p)]
    # The upper panel around 1.0, where the fast paths cross it.
    near.set_ylim(0.8, max(1.25, min(2.2, max(values, default=1.0) * 1.05)))
    whole.set_yscale("log")
    for axes in (near, whole):
        axes.axhline(1.0, color="black", linewidth=1.5)
        size_axis(axes, sizes)
        axes.set_ylabel("ours / ISA-L, the worse alignment")
    whole.set_xlabel("buffer size")
    near.text(sizes[0], 1.0, " 1.0 = ISA-L crc32_gzip_refl", va="bottom", fontsize=8)
    near.set_title(f"CRC-32 over ISA-L on {cpu}\n{compiler}; -O2 builds dashed, main loops alone "
                   f"dotted (from {size_label(LOOP_FROM)}); below: the whole range", fontsize=10)
    near.legend(fontsize=8, loc="upper right", ncol=2)
    save(figure, prefix + "-ratio")
    plt.close(figure)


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
