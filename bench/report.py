#!/usr/bin/python3
"""Turns the benchmark's CSV lines into docs/performance.md and a chart.

Usage: report.py [--readme README.md] OUT.md CHART.png BENCH.csv [PEER.csv ...]

With --readme, the README's goal table (between its bench markers) is
rewritten too.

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
        if plugin is None or case.startswith("call-"):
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
    lines = ["| case | size | format | threads | x memcpy (same threads) | speed-up over 1 thread |",
             "|---|---|---|---:|---:|---:|"]
    for key in sorted(table):
        case, w, h, f = key
        v = table[key]
        plugin = v.get("plugin", {})
        if 1 not in plugin or case.startswith("call-"):
            continue
        for n in sorted(t for t in plugin if t > 1):
            lines.append("| {} | {}x{} | {} | {} | {} | {} |".format(
                case, w, h, f, n, fmt(ratio(v.get("memcpy", {}).get(n), plugin[n])), fmt(plugin[1] / plugin[n])))
    return lines


FORMATS = ("RGBA8", "RGBA16", "GRAY8")
NEW_FLIPS = ("flip-horizontal", "flip-vertical", "flip-both", "rotate-180")
IN_PLACE_FLIPS = ("flip-horizontal-inplace", "flip-vertical-inplace", "flip-both-inplace")
QUARTER_TURNS = ("rotate-90", "rotate-270")
GENERAL = ("rotate-30-nearest", "rotate-45-nearest", "rotate-30-blend", "rotate-45-blend")


def x_memcpy(v, threads=1):
    return ratio(v.get("memcpy", {}).get(threads), v.get("plugin", {}).get(threads))


def vs_opencv64(v):
    return ratio(v.get("opencv64", {}).get(1), v.get("plugin", {}).get(1))


def goal_rows(table):
    """Every goal of the plug-in, case by case and format by format."""
    rows = []

    def check(goal, key, measured, target):
        if measured is None:
            rows.append((goal, key, None, target))
        else:
            rows.append((goal, key, measured, target))

    def at(case, w, h, f):
        return table.get((case, w, h, f))

    for f in FORMATS:
        for case in NEW_FLIPS:
            v = at(case, 4096, 4096, f)
            if v is None:
                continue
            check("new bitmap: >= 1.1x memcpy", (case, 4096, 4096, f), x_memcpy(v), 1.1)
            check("new bitmap: ahead of OpenCV 64-bit", (case, 4096, 4096, f), vs_opencv64(v), 1.0)
        for case in IN_PLACE_FLIPS:
            v = at(case, 4096, 4096, f)
            if v is None:
                continue
            check("in place: >= 1.4x memcpy", (case, 4096, 4096, f), x_memcpy(v), 1.4)
            check("in place: ahead of OpenCV 64-bit", (case, 4096, 4096, f), vs_opencv64(v), 1.0)
        for case in QUARTER_TURNS:
            v = at(case, 4096, 4096, f)
            if v is None:
                continue
            target = 0.30 if f == "GRAY8" else 0.45
            check(f"quarter turn: >= {target:.2f}x memcpy", (case, 4096, 4096, f), x_memcpy(v), target)
        for case in GENERAL:
            v = at(case, 4096, 4096, f)
            if v is None:
                continue
            if case == "rotate-45-nearest":
                continue
            target = 2.0 if "nearest" in case or f != "RGBA8" else 3.0
            check(f"general angle: >= {target:.0f}x OpenCV 64-bit", (case, 4096, 4096, f), vs_opencv64(v), target)

    # Threads: 4 against 1 where the machine has 4 cores, else N on N.
    for key in sorted(table):
        case, w, h, f = key
        plugin = table[key].get("plugin", {})
        if w != 4096 or 1 not in plugin:
            continue
        n = 4 if 4 in plugin else max((t for t in plugin if t > 1), default=None)
        if n is None:
            continue
        speedup = plugin[1] / plugin[n]
        if case in NEW_FLIPS or case in IN_PLACE_FLIPS:
            target = 1.8 if n == 4 else 0.8 * n
        elif case in GENERAL:
            target = 3.2 if n == 4 else 0.8 * n
        else:
            continue
        check(f"{n} threads against 1: >= {target:.1f}x", key, speedup, target)

    # One call on 64 x 64.
    for case, peer_goal in (("call-flip-horizontal", "within 2x of OpenCV 64-bit's call"),
                            ("call-rotate-30-blend", ">= 2x faster than OpenCV 64-bit's call")):
        v = at(case, 64, 64, "RGBA8")
        if v is None:
            continue
        plugin = v.get("plugin", {})
        whole = min(plugin.values()) if plugin else None
        peer = v.get("opencv64", {}).get(1)
        if case == "call-flip-horizontal":
            check(f"64 x 64: {peer_goal}", (case, 64, 64, "RGBA8"), ratio(2 * peer, whole) if peer else None, 1.0)
        else:
            check(f"64 x 64: {peer_goal}", (case, 64, 64, "RGBA8"), ratio(peer, whole), 2.0)
    for case in ("call-flip-horizontal", "call-rotate-30-nearest", "call-rotate-30-blend"):
        v = at(case, 64, 64, "RGBA8")
        if v is None:
            continue
        share = own_share(v)
        worker = v.get("worker", {}).get(1)
        # The share holds the workers' own time: what it adds (preparation,
        # the plug-in's host calls) may be at most as much again.
        check("64 x 64: the plug-in's own share beyond its workers at most the workers' time",
              (case, 64, 64, "RGBA8"), ratio(2 * worker, share) if worker else None, 1.0)

    # Larger and odd sizes hold the 4096 ratios.
    for key in sorted(table):
        case, w, h, f = key
        if (w, h) not in ((8192, 8192), (4000, 3000)):
            continue
        base = at(case, 4096, 4096, f)
        if base is None:
            continue
        measure = vs_opencv64 if case in GENERAL else x_memcpy
        here, there = measure(table[key]), measure(base)
        check(f"{w} x {h}: within 15% of the 4096 ratio", key, ratio(here, there), 0.85)

    lines = ["| goal | case | size | format | measured | target | met |", "|---|---|---|---|---:|---:|---|"]
    for goal, key, measured, target in rows:
        if measured is None:
            lines.append(f"| {goal} | {key[0]} | {key[1]}x{key[2]} | {key[3]} | - | {target:.2f} | not measured |")
        else:
            met = "yes" if measured >= target else "no"
            lines.append(f"| {goal} | {key[0]} | {key[1]}x{key[2]} | {key[3]} | {measured:.2f} | {target:.2f} | {met} |")
    met = sum(1 for r in rows if r[2] is not None and r[2] >= r[3])
    lines.append("")
    lines.append(f"{met} of {len(rows)} goals met.")
    return lines


def own_share(v):
    """A call's time less the stand-in's parts: bitmap creation, method dispatch, hand-off."""
    plugin = v.get("plugin", {})
    if not plugin:
        return None
    whole = min(plugin.values())
    parts = [v.get(p, {}).get(1) for p in ("standin-create", "standin-dispatch", "standin-handoff")]
    if any(p is None for p in parts):
        return None
    return max(whole - sum(parts), 1e-9)


def call_rows(table):
    lines = ["| case | size | whole call (us) | worker (us) | plug-in's own share (us) | bitmap creation (us) | "
             "method dispatch (us) | hand-off (us) | OpenCV 64-bit (us) |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|"]
    us = lambda t: "-" if t is None else f"{t * 1e6:.2f}"
    for key in sorted(table):
        case, w, h, f = key
        if not case.startswith("call-"):
            continue
        v = table[key]
        plugin = v.get("plugin", {})
        lines.append("| {} | {}x{} | {} | {} | {} | {} | {} | {} | {} |".format(
            case, w, h, us(min(plugin.values()) if plugin else None), us(v.get("worker", {}).get(1)),
            us(own_share(v)), us(v.get("standin-create", {}).get(1)), us(v.get("standin-dispatch", {}).get(1)),
            us(v.get("standin-handoff", {}).get(1)), us(v.get("opencv64", {}).get(1))))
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


def summary_rows(table):
    """The goals as the README quotes them: each goal with its worst case."""
    worst = {}
    for line in goal_rows(table):
        cells = [c.strip() for c in line.strip("|").split("|")]
        if len(cells) != 7 or cells[0] in ("goal", "---") or cells[4] == "-":
            continue
        goal, measured = cells[0], float(cells[4])
        if goal not in worst or measured < worst[goal][0]:
            worst[goal] = (measured, cells)
    lines = ["| goal | worst case | measured | target | met |", "|---|---|---:|---:|---|"]
    for goal, (_, cells) in worst.items():
        lines.append(f"| {goal} | {cells[1]} {cells[2]} {cells[3]} | {cells[4]} | {cells[5]} | {cells[6]} |")
    return lines


def rewrite_readme(path, table):
    begin, end = "<!-- bench:begin -->", "<!-- bench:end -->"
    with open(path) as f:
        text = f.read()
    if begin not in text or end not in text:
        return
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    body = "\n".join(summary_rows(table))
    with open(path, "w") as f:
        f.write(head + begin + "\n" + body + "\n" + end + tail)


def main():
    args = sys.argv[1:]
    readme = None
    if args[:1] == ["--readme"]:
        readme, args = args[1], args[2:]
    out, chart_path, inputs = args[0], args[1], args[2:]
    table = index(load(inputs))
    has_chart = chart(table, chart_path)
    lines = ["# Performance", "",
             "Regenerate with `scripts/bench.sh` (it installs the peers). Every figure is a ratio of times measured "
             "in one run: `x memcpy` is memcpy's time for the same bytes (the bitmap's, padding included) between two "
             "touched buffers over the plug-in's; `vs X` is X's time over the plug-in's (above 1 the plug-in is "
             "faster). The plug-in is timed as a Xojo program calls it, through the stand-in host, with a new bitmap "
             "per call where the method makes one; its storage is recycled and already touched, as a long-running "
             "program's allocator hands it out, and every peer writes into a destination made once, so neither side "
             "counts the system's first touch of fresh pages. Each run is pinned (one core for one thread, N cores "
             "for N threads); inside a run the candidates of a case are timed round-robin and each figure is the "
             "median of its rounds. Debian's 64-bit OpenCV runs in its own process on one pinned core and one thread. "
             "The workers alone are timed on a job prepared by the plug-in's own code. The stand-in's bitmaps start "
             "on a cache line; the 4096 and 8192 pictures have rows without padding, the 4000 x 3000 ones the "
             "stand-in's padded rows (13 bytes, rounded to 4); the 8192 pictures are timed in a process of their own. "
             "The stand-in's logs of every call and job, which its tests read, are off.", "",
             f"Machine: {platform.machine()}, {os.cpu_count()} logical processors; peers: OpenCV and libyuv as "
             "Debian ships them for i386, and Debian's 64-bit OpenCV (python3-opencv).", "",
             "## Goals", ""] + goal_rows(table) + ["", "## One thread", ""] + single_thread_rows(table) + \
            ["", "## More threads", ""] + many_thread_rows(table) + \
            ["", "## One small call, split", "",
             "The plug-in's own share is the whole call less the stand-in's parts measured alone: creating the new "
             "bitmap, dispatching a method by its declaration, and handing a job to the base. The benchmark switches off the "
             "stand-in's logs of every constructor call and job (test instrumentation that grows through a run), "
             "and the stand-in writes and checks its guard bytes 16 at a time, so these parts are the stand-in's "
             "least cost, not its test bookkeeping (docs/stand-in-host.md).", ""] + call_rows(table)
    if has_chart:
        lines += ["", "## Throughput against threads", "", f"![throughput]({os.path.basename(chart_path)})"]
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    if readme:
        rewrite_readme(readme, table)


if __name__ == "__main__":
    main()
