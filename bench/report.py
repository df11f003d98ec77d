#!/usr/bin/python3
"""Turns the benchmark's CSV lines into docs/performance.md and a chart.

Usage: report.py OUT.md CHART.png BENCH.csv [PEER.csv ...]

Every figure is a ratio of times measured in the same run: "x memcpy" is the
time memcpy takes for the same bytes divided by the plug-in's time (1.0 is
the physical limit), and "vs X" is X's time divided by the plug-in's (above 1
the plug-in is faster).
"""
import csv
import os
import platform
import sys
from collections import defaultdict


def load(paths):
    rows = []
    for path in paths:
        with open(path, newline="") as f:
            for row in csv.DictReader(f):
                row["threads"] = int(row["threads"])
                row["seconds"] = float(row["seconds"])
                row["bytes"] = int(row["bytes"])
                rows.append(row)
    return rows


def index(rows):
    # (case, w, h, format) -> variant -> threads -> seconds
    table = defaultdict(lambda: defaultdict(dict))
    for r in rows:
        key = (r["case"], int(r["width"]), int(r["height"]), r["format"])
        table[key][r["variant"]][r["threads"]] = r["seconds"]
    return table


def ratio(numerator, denominator):
    if numerator is None or denominator is None or denominator <= 0:
        return None
    return numerator / denominator


def fmt(value, digits=2):
    return "-" if value is None else f"{value:.{digits}f}"


def most_threads(per_thread):
    return max(per_thread) if per_thread else None


def single_thread_rows(table):
    lines = ["| case | size | format | MB/s | x memcpy | vs reference worker | vs OpenCV | vs libyuv | vs OpenCV 64-bit |",
             "|---|---|---|---:|---:|---:|---:|---:|---:|"]
    for key in sorted(table):
        case, w, h, f = key
        v = table[key]
        plugin = v.get("plugin", {}).get(1)
        if plugin is None:
            continue
        size_bytes = w * h * {"RGBA8": 4, "RGBA16": 8, "GRAY8": 1}[f]
        worker = v.get("worker", {}).get(1)
        lines.append("| {} | {}x{} | {} | {:.0f} | {} | {} | {} | {} | {} |".format(
            case, w, h, f, size_bytes / plugin / 1e6,
            fmt(ratio(v.get("memcpy", {}).get(1), plugin)),
            fmt(ratio(v.get("reference-worker", {}).get(1), worker)),
            fmt(ratio(v.get("opencv", {}).get(1), plugin)),
            fmt(ratio(v.get("libyuv", {}).get(1), plugin)),
            fmt(ratio(v.get("opencv64", {}).get(1), plugin))))
    return lines


def many_thread_rows(table):
    lines = ["| case | size | format | threads | x memcpy (same threads) | scaling (t1/tN)/N | vs OpenCV (its threads) | vs OpenCV 64-bit (its threads) |",
             "|---|---|---|---:|---:|---:|---:|---:|"]
    for key in sorted(table):
        case, w, h, f = key
        v = table[key]
        plugin = v.get("plugin", {})
        n = most_threads(plugin)
        if n is None or n == 1 or 1 not in plugin:
            continue
        cv_n = max((t for t in v.get("opencv", {}) if t != 1), default=None)
        cv64_n = max((t for t in v.get("opencv64", {}) if t != 1), default=None)
        lines.append("| {} | {}x{} | {} | {} | {} | {} | {} | {} |".format(
            case, w, h, f, n, fmt(ratio(v.get("memcpy", {}).get(n), plugin[n])),
            fmt(plugin[1] / plugin[n] / n),
            fmt(ratio(v.get("opencv", {}).get(cv_n), plugin[n])),
            fmt(ratio(v.get("opencv64", {}).get(cv64_n), plugin[n]))))
    return lines


def goal_rows(table):
    """The goals, each with its worst measured case."""
    checks = []

    def worst(cases, measure):
        values = []
        for key, v in table.items():
            if any(key[0] == c for c in cases):
                m = measure(key, v)
                if m is not None:
                    values.append((m, key))
        return min(values) if values else None

    flips = ["flip-horizontal", "flip-vertical", "flip-both", "flip-horizontal-inplace", "flip-vertical-inplace",
             "flip-both-inplace", "rotate-180"]
    # Whole-call figures on the smallest pictures are dominated by the call
    # itself; the copy goals are read on pictures of 4096 and more.
    big = lambda key: key[1] >= 4096
    checks.append(("flips and 180: >= 0.9x memcpy (1 thread, >= 4096)", 0.9,
                   worst(flips, lambda k, v: ratio(v.get("memcpy", {}).get(1), v.get("plugin", {}).get(1)) if big(k) else None)))
    checks.append(("90 and 270: >= 0.5x memcpy (1 thread, >= 4096)", 0.5,
                   worst(["rotate-90", "rotate-270"], lambda k, v: ratio(v.get("memcpy", {}).get(1), v.get("plugin", {}).get(1)) if big(k) else None)))
    def versus_fastest(peers):
        def measure(key, v):
            times = [v.get(p, {}).get(1) for p in peers]
            times = [t for t in times if t is not None]
            if not times or not big(key):
                return None
            return ratio(min(times), v.get("plugin", {}).get(1))
        return measure
    for name, cases in (("30 degrees nearest: >= 2x the faster OpenCV INTER_NEAREST (1 thread, 4096)", ["rotate-30-nearest"]),
                        ("30 degrees blend: >= 2x the faster OpenCV INTER_LINEAR (1 thread, 4096)", ["rotate-30-blend"])):
        checks.append((name, 2.0, worst(cases, versus_fastest(("opencv", "opencv64")))))
    checks.append(("flips and 180: ahead of every peer (1 thread, >= 4096)", 1.0,
                   worst(flips, versus_fastest(("opencv", "libyuv", "opencv64")))))

    def scaling(key, v):
        plugin = v.get("plugin", {})
        n = most_threads(plugin)
        if n is None or n == 1 or 1 not in plugin or key[1] < 4096:
            return None
        achieved = plugin[1] / plugin[n] / (0.8 * n)
        limit = ratio(v.get("memcpy", {}).get(n), plugin[n])
        # The goal holds once the plug-in reaches 0.9x N-thread memcpy.
        return max(achieved, (limit or 0) / 0.9)
    checks.append(("N threads: >= 0.8 N x 1 thread, until 0.9x N-thread memcpy (>= 4096)", 1.0,
                   worst([k[0] for k in table], scaling)))
    checks.append(("64 x 64 call: at most 2x the worker alone", 1.0,
                   worst(["call-flip-horizontal", "call-rotate-30-nearest"],
                         lambda k, v: ratio(2 * v.get("worker", {}).get(1, 0), max(v.get("plugin", {}).values(), default=None))
                         if k[1] == 64 else None)))
    lines = ["| goal | worst case | measured | met |", "|---|---|---:|---|"]
    for text, target, result in checks:
        if result is None:
            lines.append(f"| {text} | - | - | not measured |")
            continue
        value, key = result
        # Goals stated as ratios are compared as measured; the normalised ones against 1.
        met = value >= target
        lines.append(f"| {text} | {key[0]} {key[1]}x{key[2]} {key[3]} | {value:.2f} | {'yes' if met else 'no'} |")
    return lines


def chart(table, path):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return False
    fig, ax = plt.subplots(figsize=(8, 5))
    for key in sorted(table):
        case, w, h, f = key
        if w != 4096 or f != "RGBA8":
            continue
        plugin = table[key].get("plugin", {})
        if len(plugin) < 2:
            continue
        threads = sorted(plugin)
        ax.plot(threads, [w * h * 4 / plugin[t] / 1e9 for t in threads], marker="o", label=case)
    memcpy = next((table[k]["memcpy"] for k in table if k[1] == 4096 and k[3] == "RGBA8" and "memcpy" in table[k]), None)
    if memcpy:
        threads = sorted(memcpy)
        ax.plot(threads, [4096 * 4096 * 4 / memcpy[t] / 1e9 for t in threads], "k--", label="memcpy")
    ax.set_xlabel("threads of the base's pool")
    ax.set_ylabel("GB/s of source picture (4096 x 4096 RGBA8)")
    ax.set_xscale("log", base=2)
    ax.legend(fontsize=7)
    ax.grid(True, alpha=0.3)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    return True


def main():
    out, chart_path, inputs = sys.argv[1], sys.argv[2], sys.argv[3:]
    table = index(load(inputs))
    has_chart = chart(table, chart_path)
    lines = ["# Performance", "",
             "Regenerate with `scripts/bench.sh` (about ten minutes; it installs the peers). Every figure is a "
             "ratio of times measured in one run on one machine: `x memcpy` is memcpy's time for the same bytes over "
             "the plug-in's (1.00 is the memory limit), `vs X` is X's time over the plug-in's (above 1 the plug-in is "
             "faster). The plug-in is timed as a Xojo program calls it, through the stand-in host, with a new bitmap "
             "per call where the method makes one; the workers alone are timed on a prepared job. On small pictures "
             "(512 x 512 and below) a call's fixed costs dominate: the stand-in's bitmap creation and method dispatch "
             "and the hand-off to the base's threads, which the peers, writing into a destination made once, do not pay. "
             "The goals are read at 4096 x 4096 and above, where the pixels dominate.", "",
             f"Machine: {platform.machine()}, {os.cpu_count()} logical processors; peers: OpenCV and libyuv as "
             "Debian ships them for i386, and Debian's 64-bit OpenCV (python3-opencv).", "",
             "## Goals", ""] + goal_rows(table) + ["", "## One thread", ""] + single_thread_rows(table) + \
            ["", "## All threads", ""] + many_thread_rows(table)
    if has_chart:
        lines += ["", "## Throughput against threads", "", f"![throughput]({os.path.basename(chart_path)})"]
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
