#!/usr/bin/python3
"""Turns the benchmark's CSV lines into docs/performance.md and a chart.

Usage: report.py [--readme README.md] [--so SO.csv --dll DLL.csv]... [--sse2 SSE2.csv]...
                 OUT.md CHART.png BENCH.csv [PEER.csv ...]

With --readme, the README's goal table (between its bench markers) is
rewritten too. Each --sse2 file is a run of the plug-in built with its
kernels capped at SSE2 (the quarter turns only): its figures appear beside
the shipped build's in the quarter turns' layout table and nowhere else.
Each --so/--dll pair is one pass of the .so and the DLL run one after the
other on the same core (the plug-in's calls and a copy loop only); the
DLL / .so column is the median DLL time over the median .so time.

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
            for row in csv.DictReader(line.replace("\r", "") for line in f):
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


def median(values):
    values = sorted(values)
    n = len(values)
    if n == 0:
        return None
    return values[n // 2] if n % 2 else 0.5 * (values[n // 2 - 1] + values[n // 2])


def dll_over_so(so_paths, dll_paths):
    """(case, w, h, format) -> threads -> (DLL / .so of the call, DLL / .so of the copy loop), medians over the
    passes. Both builds time the benchmark's own copy loop, the same instructions on both sides: each C
    library's memcpy is its own, and their ratio would compare two libraries."""
    times = defaultdict(lambda: defaultdict(lambda: defaultdict(list)))
    for side, paths in (("so", so_paths), ("dll", dll_paths)):
        for r in load(paths):
            if r["variant"] in ("plugin", "copy-loop"):
                key = (r["case"], int(r["width"]), int(r["height"]), r["format"])
                times[key][r["threads"]][(side, r["variant"])].append(r["seconds"])
    result = defaultdict(dict)
    for key, per_threads in times.items():
        for threads, t in per_threads.items():
            call = ratio(median(t[("dll", "plugin")]), median(t[("so", "plugin")]))
            copy = ratio(median(t[("dll", "copy-loop")]), median(t[("so", "copy-loop")]))
            result[key][threads] = (call, copy)
    return result


def hand_off_times(so_paths, dll_paths):
    """threads -> (.so seconds, DLL seconds): the base's pool handing out and collecting an empty job of a
    4096 x 4096 picture's rows, medians over the passes."""
    times = defaultdict(lambda: defaultdict(list))
    for side, paths in (("so", so_paths), ("dll", dll_paths)):
        for r in load(paths):
            if r["case"] == "handoff" and r["variant"] == "standin-handoff":
                times[r["threads"]][side].append(r["seconds"])
    return {n: (median(t["so"]), median(t["dll"])) for n, t in times.items() if t["so"] and t["dll"]}


def hand_off_lines(hand_off):
    if not hand_off:
        return []
    lines = ["The base's pool alone, handing out and collecting an empty job of a 4096 x 4096 picture's rows "
             "(what the stand-in's threads cost every job before any work):", "",
             "| threads | .so (us) | DLL (us) |", "|---:|---:|---:|"]
    for n in sorted(hand_off):
        so, dll = hand_off[n]
        lines.append(f"| {n} | {so * 1e6:.1f} | {dll * 1e6:.1f} |")
    return lines + [""]


def layouts_of(v):
    """The matrix layouts timed for a case: name -> x memcpy at that layout."""
    out = {}
    for variant, per_thread in v.items():
        if variant.startswith("plugin@"):
            name = variant[len("plugin@"):]
            out[name] = ratio(v.get("memcpy@" + name, {}).get(1), per_thread.get(1))
    return out


def worst_layout(v):
    """The matrix layout with the lowest x memcpy, and that figure."""
    measured = [(r, name) for name, r in layouts_of(v).items() if r is not None]
    if not measured:
        return None, None
    r, name = min(measured)
    return name, r


def layout_label(name):
    if name is None:
        return "-"
    if not name.startswith("line+"):  # a case without a matrix: its one layout, the headline one
        return name
    offset, padding = name[len("line+"):].split("-pad")
    return f"line+{offset}, rows +{padding}"


def ratio(numerator, denominator):
    if numerator is None or denominator is None or denominator <= 0:
        return None
    return numerator / denominator


def fmt(value, digits=2):
    return "-" if value is None else f"{value:.{digits}f}"


def most_threads(per_thread):
    return max(per_thread) if per_thread else None


def single_thread_rows(table, dll):
    lines = ["| case | size | format | MB/s | x memcpy | worst layout: x memcpy | 64-aligned, tight: x memcpy | "
             "vs reference worker | vs OpenCV | vs libyuv | vs OpenCV 64-bit | DLL / .so | DLL / .so of the copy loop |",
             "|---|---|---|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|"]
    for key in sorted(table):
        case, w, h, f = key
        v = table[key]
        plugin = v.get("plugin", {}).get(1)
        if plugin is None or case.startswith("call-"):
            continue
        size_bytes = w * h * BYTES.get(f, 4)
        worker = v.get("worker", {}).get(1)
        worst_name, worst = worst_layout(v)
        call, copy = dll.get(key, {}).get(1, (None, None))
        lines.append("| {} | {}x{} | {} | {:.0f} | {} | {} | {} | {} | {} | {} | {} | {} | {} |".format(
            case, w, h, f, size_bytes / plugin / 1e6,
            fmt(ratio(v.get("memcpy", {}).get(1), plugin)),
            "-" if worst is None else f"{fmt(worst)} ({layout_label(worst_name)})",
            fmt(layouts_of(v).get("line+0-pad0")),
            fmt(ratio(v.get("reference-worker", {}).get(1), worker)),
            fmt(ratio(v.get("opencv", {}).get(1), plugin)),
            fmt(ratio(v.get("libyuv", {}).get(1), plugin)),
            fmt(ratio(v.get("opencv64", {}).get(1), plugin)),
            fmt(call), fmt(copy)))
    return lines


def thread_scaling(v, n):
    """How a case scales from 1 thread to n: (speed-up, x pooled memcpy at n, x memcpy at 1, memcpy's own
    speed-up). A run for n threads times the call and memcpy on one thread too, in the same rounds
    (the "-one-thread" variants); a run without them falls back on the one-thread run's figures."""
    plugin, memcpy = v.get("plugin", {}), v.get("memcpy", {})
    one_plugin = v.get("plugin-one-thread", {}).get(n)
    one_memcpy = v.get("memcpy-one-thread", {}).get(n)
    if one_plugin is None or one_memcpy is None:
        one_plugin, one_memcpy = plugin.get(1), memcpy.get(1)
    return (ratio(one_plugin, plugin.get(n)), ratio(memcpy.get(n), plugin.get(n)), ratio(one_memcpy, one_plugin),
            ratio(one_memcpy, memcpy.get(n)))


def twin_of(case):
    """The traffic twin (bench/copies.cpp, --traffic-twins) that does what a case's threads do, less the rearranging:
    arithmetic only for the general angles, a read and write of each line for in-place flips, a streamed
    copy for the rest."""
    if case in GENERAL:
        return "compute"
    return "touch-in-place" if case in IN_PLACE_FLIPS else "stream-copy"


def twin_speedup(v, case, n):
    """The twin's speed-up from 1 thread to n in the same run, or None where the run had no twins."""
    twin = twin_of(case)
    return ratio(v.get(twin + "-one-thread", {}).get(n), v.get(twin, {}).get(n))


def scaling_met(scaling, target):
    """The threads goal: the speed-up reaches the target, or, where the machine's pooled memcpy itself
    scales less than the target, the plug-in's ratio to pooled memcpy at n threads is at least its
    ratio to memcpy on one thread (it scales at least as well as memcpy does)."""
    speedup, x_many, x_one, memcpy_speedup = scaling
    if speedup is None:
        return None
    if speedup >= target:
        return True
    return memcpy_speedup is not None and memcpy_speedup < target and x_many is not None and x_one is not None \
        and x_many >= x_one


def many_thread_rows(table, dll):
    lines = ["| case | size | format | threads | x memcpy (same threads) | speed-up over 1 thread | "
             "x memcpy on 1 thread | memcpy's speed-up | pooled memcpy's own speed-up | twin's speed-up | DLL / .so | "
             "DLL / .so of the pooled copy loop |",
             "|---|---|---|---:|---:|---:|---:|---:|---:|---|---:|---:|"]
    for key in sorted(table):
        case, w, h, f = key
        v = table[key]
        plugin = v.get("plugin", {})
        if case.startswith("call-"):
            continue
        for n in sorted(t for t in plugin if t > 1):
            call, copy = dll.get(key, {}).get(n, (None, None))
            speedup, x_many, x_one, memcpy_speedup = thread_scaling(v, n)
            twin = twin_speedup(v, case, n)
            twin_cell = "-" if twin is None else f"{fmt(twin)} ({twin_of(case)})"
            pooled_own = ratio(v.get("pooled-memcpy-one-thread", {}).get(n), v.get("memcpy", {}).get(n))
            lines.append("| {} | {}x{} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} |".format(
                case, w, h, f, n, fmt(x_many), fmt(speedup), fmt(x_one), fmt(memcpy_speedup), fmt(pooled_own),
                twin_cell, fmt(call), fmt(copy)))
    return lines


# One format of each pixel class, smallest pixels first, with its pixel
# size and what the class is.
BYTES = {"GRAY8": 1, "GRAYALPHA8": 2, "GRAY16": 2, "RGB8": 3, "RGBX8": 4, "RGBA8": 4, "GRAYALPHA16": 4, "RGB16": 6,
         "RGBA16": 8}
CLASSES = {"GRAY8": "1 byte", "GRAYALPHA8": "2 bytes, two 8-bit samples", "GRAY16": "2 bytes, one 16-bit sample",
           "RGB8": "3 bytes", "RGBX8": "4 bytes, three samples", "RGBA8": "4 bytes, four samples",
           "GRAYALPHA16": "4 bytes, two 16-bit samples", "RGB16": "6 bytes", "RGBA16": "8 bytes"}
FORMATS = tuple(BYTES)
NEW_FLIPS = ("flip-horizontal", "flip-vertical", "flip-both", "rotate-180")
IN_PLACE_FLIPS = ("flip-horizontal-inplace", "flip-vertical-inplace", "flip-both-inplace")
QUARTER_TURNS = ("rotate-90", "rotate-270")
GENERAL = ("rotate-30-nearest", "rotate-45-nearest", "rotate-30-blend", "rotate-45-blend")


def quarter_turn_target(f):
    """Quarter turns of 4- and 8-byte pixels keep the higher bar they met before."""
    return 0.45 if BYTES.get(f) in (4, 8) else 0.30


def general_target(case, f):
    """Nearest and blend >= 2x OpenCV 64-bit; RGBA8's blend >= 3x, as before."""
    return 3.0 if "blend" in case and f == "RGBA8" else 2.0


def whole_call(v):
    """A small call's time: the fastest thread count's (the small calls run on one)."""
    plugin = v.get("plugin", {})
    return min(plugin.values()) if plugin else None


def x_memcpy(v, threads=1):
    return ratio(v.get("memcpy", {}).get(threads), v.get("plugin", {}).get(threads))


def vs_opencv64(v):
    return ratio(v.get("opencv64", {}).get(1), v.get("plugin", {}).get(1))


def worst_over_layouts(v, measure):
    """A goal's figure at the matrix layout where it is lowest: (layout, figure)."""
    figures = []
    for variant, per_thread in v.items():
        if variant.startswith("plugin@"):
            name = variant[len("plugin@"):]
            at_layout = dict(v)
            at_layout["plugin"] = per_thread
            at_layout["memcpy"] = v.get("memcpy@" + name, {})
            figure = measure(at_layout)
            if figure is not None:
                figures.append((figure, name))
    if not figures:
        return None
    figure, name = min(figures)
    return name, figure


def goal_rows(table, dll):
    """Every goal of the plug-in, case by case and format by format:
    (goal, key, measured, target, worst layout or None)."""
    rows = []

    def check(goal, key, measured, target, worst=None, met=None, detail=None):
        if met is None and measured is not None:
            met = measured >= target
        rows.append((goal, key, measured, target, worst, met, detail))

    def at(case, w, h, f):
        return table.get((case, w, h, f))

    for f in FORMATS:
        for case in NEW_FLIPS:
            v = at(case, 4096, 4096, f)
            if v is None:
                continue
            check("new bitmap: >= 1.1x memcpy", (case, 4096, 4096, f), x_memcpy(v), 1.1,
                  worst_over_layouts(v, x_memcpy))
            check("new bitmap: ahead of OpenCV 64-bit", (case, 4096, 4096, f), vs_opencv64(v), 1.0,
                  worst_over_layouts(v, vs_opencv64))
        for case in IN_PLACE_FLIPS:
            v = at(case, 4096, 4096, f)
            if v is None:
                continue
            check("in place: >= 1.4x memcpy", (case, 4096, 4096, f), x_memcpy(v), 1.4,
                  worst_over_layouts(v, x_memcpy))
            check("in place: ahead of OpenCV 64-bit", (case, 4096, 4096, f), vs_opencv64(v), 1.0,
                  worst_over_layouts(v, vs_opencv64))
        for case in QUARTER_TURNS:
            v = at(case, 4096, 4096, f)
            if v is None:
                continue
            target = quarter_turn_target(f)
            check(f"quarter turn: >= {target:.2f}x memcpy", (case, 4096, 4096, f), x_memcpy(v), target,
                  worst_over_layouts(v, x_memcpy))
        for case in GENERAL:
            v = at(case, 4096, 4096, f)
            if v is None:
                continue
            if case == "rotate-45-nearest":
                continue
            target = general_target(case, f)
            check(f"general angle: >= {target:.0f}x OpenCV 64-bit", (case, 4096, 4096, f), vs_opencv64(v), target,
                  worst_over_layouts(v, vs_opencv64))

    # Threads: 4 against 1 where the machine has 4 cores, else N on N; met
    # by the speed-up, or by scaling at least as well as pooled memcpy where
    # that scales less than the target.
    for key in sorted(table):
        case, w, h, f = key
        plugin = table[key].get("plugin", {})
        if w != 4096:
            continue
        n = 4 if 4 in plugin else max((t for t in plugin if t > 1), default=None)
        if n is None:
            continue
        if case in NEW_FLIPS or case in IN_PLACE_FLIPS:
            target = 1.8 if n == 4 else 0.8 * n
        elif case in GENERAL:
            target = 3.2 if n == 4 else 0.8 * n
        else:
            continue
        scaling = thread_scaling(table[key], n)
        speedup, x_many, x_one, memcpy_speedup = scaling
        detail = "x pooled memcpy {} at {} against x memcpy {} at 1; memcpy {}x".format(
            fmt(x_many), n, fmt(x_one), fmt(memcpy_speedup))
        twin = twin_speedup(table[key], case, n)
        if twin is not None:
            detail += f", {twin_of(case)} twin {fmt(twin)}x"
        check(f"{n} threads against 1: >= {target:.1f}x, or as pooled memcpy scales", key, speedup, target,
              met=scaling_met(scaling, target), detail=detail)

    # One call on 64 x 64: the flip in every class, the blend in RGBA8.
    for f in FORMATS:
        v = at("call-flip-horizontal", 64, 64, f)
        if v is None:
            continue
        peer = v.get("opencv64", {}).get(1)
        check("64 x 64: the flip's call within 2x of OpenCV 64-bit's", ("call-flip-horizontal", 64, 64, f),
              ratio(2 * peer, whole_call(v)) if peer else None, 1.0)
    v = at("call-rotate-30-blend", 64, 64, "RGBA8")
    if v is not None:
        check("64 x 64: >= 2x faster than OpenCV 64-bit's call", ("call-rotate-30-blend", 64, 64, "RGBA8"),
              ratio(v.get("opencv64", {}).get(1), whole_call(v)), 2.0)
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

    # The DLL as shipped, under Wine, against the .so: at most 10% slower.
    for key in sorted(dll):
        for threads, (call, _) in sorted(dll[key].items()):
            if call is None:
                continue
            goal = "DLL: within 10% of the .so (.so time / DLL time)"
            if threads > 1:
                goal = f"DLL at {threads} threads: within 10% of the .so (.so time / DLL time)"
            check(goal, key, 1.0 / call, 1.0 / 1.1)
    return rows


def worst_cell(worst):
    return "-" if worst is None or worst[1] is None else f"{worst[1]:.2f} ({layout_label(worst[0])})"


def measured_cell(measured, detail):
    shown = "-" if measured is None else f"{measured:.2f}"
    return shown if detail is None else f"{shown} ({detail})"


def goal_lines(rows):
    lines = ["| goal | case | size | format | measured | worst layout | target | met |",
             "|---|---|---|---|---:|---|---:|---|"]
    for goal, key, measured, target, worst, met, detail in rows:
        shown = "not measured" if met is None else ("yes" if met else "no")
        lines.append(f"| {goal} | {key[0]} | {key[1]}x{key[2]} | {key[3]} | {measured_cell(measured, detail)} | "
                     f"{worst_cell(worst)} | {target:.2f} | {shown} |")
    met = sum(1 for r in rows if r[5])
    lines.append("")
    lines.append(f"{met} of {len(rows)} goals met at the headline layout.")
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


def call_rows(table, dll):
    lines = ["| case | size | whole call (us) | worker (us) | plug-in's own share (us) | bitmap creation (us) | "
             "method dispatch (us) | hand-off (us) | OpenCV 64-bit (us) | DLL / .so |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    us = lambda t: "-" if t is None else f"{t * 1e6:.2f}"
    for key in sorted(table):
        case, w, h, f = key
        if not case.startswith("call-"):
            continue
        v = table[key]
        plugin = v.get("plugin", {})
        lines.append("| {} | {}x{} | {} | {} | {} | {} | {} | {} | {} | {} |".format(
            case, w, h, us(min(plugin.values()) if plugin else None), us(v.get("worker", {}).get(1)),
            us(own_share(v)), us(v.get("standin-create", {}).get(1)), us(v.get("standin-dispatch", {}).get(1)),
            us(v.get("standin-handoff", {}).get(1)), us(v.get("opencv64", {}).get(1)),
            fmt(dll.get(key, {}).get(1, (None, None))[0])))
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


def summary_rows(rows):
    """The goals as the README quotes them, each judged over every pixel class: the goal's worst class and
    case at the headline layout, the worst figure of any case at the matrix's worst layout, and in how many
    classes every case meets it."""
    worst = {}
    worst_layouts = {}
    classes = defaultdict(dict)  # goal -> format -> every case of the class met
    for goal, key, measured, target, at_worst, met, detail in rows:
        if measured is None:
            continue
        classes[goal][key[3]] = classes[goal].get(key[3], True) and bool(met)
        # A case that misses the goal comes before any that meets it, then the lowest figure.
        rank = (bool(met), measured)
        if goal not in worst or rank < worst[goal][0]:
            worst[goal] = (rank, key, target, detail)
        if at_worst is not None and (goal not in worst_layouts or at_worst[1] < worst_layouts[goal][1][1]):
            worst_layouts[goal] = (key, at_worst)
    lines = ["| goal | worst class | worst case | measured | worst layout | target | met | classes met |",
             "|---|---|---|---:|---|---:|---|---:|"]
    for goal, ((met, measured), key, target, detail) in worst.items():
        layout = "-"
        if goal in worst_layouts:
            key_w, at_worst = worst_layouts[goal]
            layout = f"{worst_cell(at_worst)} {key_w[0]} {key_w[3]}"
        shown = "yes" if met else "no"
        per_class = classes[goal]
        met_classes = f"{sum(per_class.values())} of {len(per_class)}"
        lines.append(f"| {goal} | {class_label(key[3])} | {key[0]} {key[1]}x{key[2]} | "
                     f"{measured_cell(measured, detail)} | {layout} | {target:.2f} | {shown} | {met_classes} |")
    return lines


def class_label(f):
    return f"{f} ({CLASSES[f]})" if f in CLASSES else f


# The cases of the compact table, each with the figure its goal is judged by and its target in a class.
RIGHT_ANGLES = ("flip-horizontal", "flip-vertical", "flip-both", "flip-horizontal-inplace", "flip-vertical-inplace",
                "flip-both-inplace", "rotate-180", "rotate-90", "rotate-270")


def compact_target(case, f, measure):
    if measure == "x memcpy":
        if case in IN_PLACE_FLIPS:
            return 1.4
        return quarter_turn_target(f) if case in QUARTER_TURNS else 1.1
    if case in GENERAL:
        return general_target(case, f)
    return 0.5 if case.startswith("call-") else 1.0


def compact_cell(v, measure, target, with_worst):
    figure = (lambda x: x_memcpy(x)) if measure == "x memcpy" else vs_opencv64
    if v is None:
        return "-"
    here = figure(v)
    if here is None and measure != "x memcpy":  # a small call: the fastest thread count's time
        here = ratio(v.get("opencv64", {}).get(1), whole_call(v))
    cell = fmt(here)
    if here is not None and here < target:
        cell = f"**{cell}**"
    worst = worst_over_layouts(v, figure) if with_worst else None
    return cell if worst is None else f"{cell} / {fmt(worst[1])}"


def compact_lines(table):
    """Every pixel class against every case at the headline layout (1 thread, 4096 x 4096), with the worst layout
    of the matrix after the slash; a figure below its goal in bold."""
    pictures = [k for k in table if k[1] == k[2] and (k[0] in RIGHT_ANGLES or k[0] in GENERAL)]
    if not pictures:
        return []
    # 4096 x 4096, or the quick run's pictures where it ran no 4096 ones.
    side = 4096 if any(k[1] == 4096 for k in pictures) else max(k[1] for k in pictures)
    present = [f for f in FORMATS if any(k[3] == f and k[1] == side for k in pictures)]
    head = "| case | figure | goal | " + " | ".join(f"{f} ({BYTES[f]})" for f in present) + " |"
    lines = [f"1 thread, {side} x {side}, the headline layout; after the slash the worst layout of the matrix. "
             "`x memcpy` and `vs OpenCV 64-bit` as above (the pixel size in bytes beside each format); a figure "
             "below its goal in bold.", "", head, "|---|---|---|" + "---:|" * len(present)]
    targets = {"x memcpy": lambda case: ">= 0.45 at 4, 8 bytes, else 0.30" if case in QUARTER_TURNS else None,
               "vs OpenCV 64-bit": lambda case: ">= 2, RGBA8 blend 3" if case in GENERAL else None}
    cases = [(c, "x memcpy") for c in RIGHT_ANGLES] + [(c, "vs OpenCV 64-bit") for c in RIGHT_ANGLES + GENERAL]
    for case, measure in cases:
        if case == "rotate-45-nearest":
            shown_goal = "-"
        else:
            shown_goal = targets[measure](case) or f">= {compact_target(case, 'RGBA8', measure):.1f}"
        cells = []
        for f in present:
            target = compact_target(case, f, measure) if case != "rotate-45-nearest" else 0
            cells.append(compact_cell(table.get((case, side, side, f)), measure, target, True))
        if all(c == "-" for c in cells):
            continue
        lines.append(f"| {case} | {measure} | {shown_goal} | " + " | ".join(cells) + " |")
    calls = [compact_cell(table.get(("call-flip-horizontal", 64, 64, f)), "vs OpenCV 64-bit", 0.5, False)
             for f in present]
    if any(c != "-" for c in calls):
        lines.append("| call-flip-horizontal 64x64 (whole call) | vs OpenCV 64-bit | >= 0.5 | " + " | ".join(calls) + " |")
    return lines


# The quarter turns at every layout: at least half memcpy's speed at the worst layout of the matrix and within
# 10% of the 64-aligned, tight figure there; the build capped at SSE2 at least 0.40x memcpy at every layout.
LAYOUT_TURN_CLASSES = ("RGBA8", "RGBA16", "GRAY8")
ALIGNED = "line+0-pad0"
EVERY_LAYOUT_TARGET = 0.50
WORST_OVER_ALIGNED_TARGET = 0.90
SSE2_EVERY_LAYOUT_TARGET = 0.40


def turn_at_layouts(v):
    """A quarter turn's x memcpy over the layouts it was timed on: (64-aligned tight figure, worst layout,
    worst figure). A case without a matrix (the 8192 pictures) has its headline layout alone and no aligned
    figure."""
    if v is None:
        return None, None, None
    name, worst = worst_layout(v)
    if name is None:
        return None, "headline", x_memcpy(v)
    return layouts_of(v).get(ALIGNED), name, worst


TURN_LAYOUT_GOALS = (f"every layout >= {EVERY_LAYOUT_TARGET:.2f}x memcpy",
                     f"worst >= {WORST_OVER_ALIGNED_TARGET:.1f}x aligned",
                     f"SSE2-only: every layout >= {SSE2_EVERY_LAYOUT_TARGET:.2f}x memcpy")


def turn_layout_goals(shipped, sse2):
    """One row's goals (TURN_LAYOUT_GOALS, in order) from turn_at_layouts of the shipped build and of the
    SSE2-only build: met, or None where the row lacks the figure."""
    aligned, _, worst = shipped
    _, _, sse2_worst = sse2
    reaches = lambda figure, target: None if figure is None else figure >= target
    return [reaches(worst, EVERY_LAYOUT_TARGET), reaches(ratio(worst, aligned), WORST_OVER_ALIGNED_TARGET),
            reaches(sse2_worst, SSE2_EVERY_LAYOUT_TARGET)]


def turn_layout_lines(table, sse2):
    """The quarter turns of the headline classes at 4096 x 4096 (the quick run's pictures where it ran no 4096
    ones) on every layout of the matrix, and GRAY8 at 8192 x 8192 where the run timed it, beside the
    SSE2-only build, each row judged against the layout goals."""
    turns = [k for k in table if k[0] in QUARTER_TURNS and k[3] in LAYOUT_TURN_CLASSES and k[1] == k[2]]
    if not turns:
        return []
    side = 4096 if any(k[1] == 4096 for k in turns) else max(k[1] for k in turns)
    keys = [(case, side, side, f) for f in LAYOUT_TURN_CLASSES for case in QUARTER_TURNS]
    keys += [(case, 8192, 8192, "GRAY8") for case in QUARTER_TURNS]
    keys = [k for k in keys if k in table]
    lines = ["Whole calls through the stand-in host on 1 thread: `x memcpy` at each layout is memcpy's time for the "
             "picture's bytes, timed in the same rounds as the call on a bitmap at that layout, over the call's "
             "(the layouts as above: the first row 0 to 48 bytes past a cache line, rows padded by 0, 4 or 12 "
             "bytes). `aligned` is the 64-aligned, tight layout (line + 0, no padding); `worst / aligned` is the "
             "worst layout's figure over it. `SSE2-only` is the plug-in built with its kernels capped at SSE2 "
             "(check-variants/RawTransform-sse2.so), timed in processes of its own on the same core. The 8192 "
             "pictures are timed at the headline layout only.", "",
             "| case | size | format | aligned: x memcpy | worst layout: x memcpy | worst / aligned | "
             "SSE2-only aligned | SSE2-only worst layout | SSE2-only worst / aligned | " +
             " | ".join(TURN_LAYOUT_GOALS) + " |",
             "|---|---|---|---:|---|---:|---:|---|---:|" + "---|" * len(TURN_LAYOUT_GOALS)]
    met_cell = {None: "-", True: "met", False: "not met"}
    judged = met = 0
    for key in keys:
        shipped, capped = turn_at_layouts(table[key]), turn_at_layouts(sse2.get(key))
        goals = turn_layout_goals(shipped, capped)
        judged += sum(1 for m in goals if m is not None)
        met += sum(1 for m in goals if m)
        cells = []
        for aligned, name, worst in (shipped, capped):
            cells += [fmt(aligned), worst_cell((name, worst)), fmt(ratio(worst, aligned))]
        lines.append(f"| {key[0]} | {key[1]}x{key[2]} | {key[3]} | " + " | ".join(cells) + " | " +
                     " | ".join(met_cell[m] for m in goals) + " |")
    lines += ["", f"{met} of {judged} goals met."]
    return lines


def output_check_lines(table):
    """Every output checked byte for byte before its case was timed (bench/output_check.h)."""
    checks = [(key, v["output-check"][t]) for key, v in sorted(table.items()) for t in v.get("output-check", {})]
    if not checks:
        return ["No output was checked in this run."]
    wrong = [key for key, equal in checks if equal != 1]
    lines = [f"**Outputs.** Each case's output was made once before the case was timed and checked byte for byte: "
             "flips and right-angle turns against a model of which pixel lands where that shares no code with the "
             "plug-in, general angles against the plug-in's plain reference workers (which the golden check pins): "
             f"{len(checks) - len(wrong)} of {len(checks)} outputs equal."]
    for case, w, h, f in wrong:
        lines.append(f"- differs: {case} {w}x{h} {f}")
    return lines


def rewrite_readme(path, rows):
    begin, end = "<!-- bench:begin -->", "<!-- bench:end -->"
    with open(path) as f:
        text = f.read()
    if begin not in text or end not in text:
        return
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    body = "\n".join(summary_rows(rows))
    with open(path, "w") as f:
        f.write(head + begin + "\n" + body + "\n" + end + tail)


def page_offsets(t):
    """The first pixel's distance past a page of the large colour pictures, as the heap placed them."""
    return sorted({int(v["page-offset"][1]) for k, v in t.items()
                   if k[1] * k[2] >= 512 * 512 and k[3] != "GRAY8" and 1 in v.get("page-offset", {})})


def main():
    args = sys.argv[1:]
    readme = None
    so_paths, dll_paths, sse2_paths = [], [], []
    seconds = None
    while args and args[0].startswith("--"):
        option, value, args = args[0], args[1], args[2:]
        if option == "--readme":
            readme = value
        elif option == "--so":
            so_paths.append(value)
        elif option == "--dll":
            dll_paths.append(value)
        elif option == "--sse2":
            sse2_paths.append(value)
        elif option == "--run-seconds":
            seconds = float(value)
        else:
            sys.exit(f"report.py: unknown option {option}")
    out, chart_path, inputs = args[0], args[1], args[2:]
    table = index(load(inputs))
    sse2 = index(load(sse2_paths))
    dll = dll_over_so(so_paths, dll_paths) if so_paths and dll_paths else {}
    hand_off = hand_off_times(so_paths, dll_paths) if so_paths and dll_paths else {}
    so_offsets = page_offsets(table)
    rows = goal_rows(table, dll)
    has_chart = chart(table, chart_path)
    placed = lambda offsets: ", ".join(f"page + {o}" for o in offsets) if offsets else "not measured"
    lines = ["# Performance", "",
             "Regenerate with `scripts/bench.sh` (it installs the peers and runs every part below in one go" +
             (f"; this run took {seconds / 60:.0f} minutes" if seconds else "") + "). "
             "Every figure is a ratio of times measured "
             "in one run: `x memcpy` is memcpy's time for the same bytes (the bitmap's, padding included) between two "
             "touched buffers over the plug-in's; `vs X` is X's time over the plug-in's (above 1 the plug-in is "
             "faster). The plug-in is timed as a Xojo program calls it, through the stand-in host, with a new bitmap "
             "per call where the method makes one; its storage is recycled and already touched, as a long-running "
             "program's allocator hands it out, and every peer writes into a destination made once, so neither side "
             "counts the system's first touch of fresh pages. Each run is pinned (one core for one thread, N cores "
             "for N threads); inside a run the candidates of a case are timed round-robin and each figure is the "
             "median of its rounds. Debian's 64-bit OpenCV runs in its own process on one pinned core and one thread. "
             "The workers alone are timed on a job prepared by the plug-in's own code. "
             "The stand-in's logs of every call and job, which its tests read, are off.", "",
             "**Layouts.** The headline figures are taken on bitmaps laid out as users' are: the stand-in takes each "
             "pixel block from the heap (malloc; the process heap on Windows) and pads rows only to a multiple of "
             "4, as the RawBitmap sibling does. The first pixel of the large pictures lay at " + placed(so_offsets) +
             " (glibc's large blocks start 16 bytes past a page, and the stand-in's 64-byte guard "
             "block comes before the first row; the Windows heap's start 32 bytes past a page). Every 4096 case is timed again on each layout of a matrix: the first "
             "row 0, 8, 16, 32 or 48 bytes past a cache line, rows padded by 0, 4 or 12 bytes, each layout beside "
             "memcpy in a round of its own (the classes beyond RGBA8, RGBA16 and GRAY8 on the offsets 8 and 32 with "
             "rows padded by 4 or 12 only); `worst layout` is the lowest figure of the matrix, and `64-aligned, "
             "tight` (line + 0, no padding) is the layout the benchmark used before. The 4000 x 3000 and 8192 "
             "pictures (RGBA8, RGBA16 and GRAY8; 8192 RGBA8 and GRAY8) are timed at the headline layout only; the "
             "8192 ones in a process of their own.", "",
             "**The DLL.** The benchmark built for Windows loads the DLL exactly as shipped (stripped, with its "
             "version resource) and runs under Wine; a process of it and one of the .so, the plug-in's calls and "
             "a copy loop only, run one after the other on the same core for one group of cases at a time (a "
             "pair seconds apart: the grey 4096 pictures run largely from the L3 cache every core shares), "
             "several passes in turn, one long-lived wineserver for all of them. Both take their bitmaps at the "
             "Windows heap's placement (32 bytes past a line, rows padded to 4), so that the ratio shows what the "
             "builds and the systems differ by rather than where each heap puts a block. `DLL / .so` is the "
             "median DLL time over the median .so time (above 1 the DLL is slower). `DLL / .so of the copy loop` "
             "is the same for one copy loop of the benchmark's own, the same instructions in both builds, which "
             "shows what the system itself costs a pass over the same bytes (memcpy would compare two C "
             "libraries: glibc picks a variant by size and processor, Wine's msvcrt runs one SSE2 loop); on more "
             "threads the loop copies rows through the same base's pool as the plug-in's jobs, so `DLL / .so of "
             "the pooled copy loop` is what the stand-in's threads under Wine cost any job, the plug-in's or "
             "not.", ""] + hand_off_lines(hand_off) + [
             f"Machine: {platform.machine()}, {os.cpu_count()} logical processors; peers: OpenCV and libyuv as "
             "Debian ships them for i386, and Debian's 64-bit OpenCV (python3-opencv).", "",
             ] + output_check_lines(table) + ["", "## Goals", "",
             "Every goal is judged over every pixel class (one format of each: " +
             ", ".join(class_label(f) for f in FORMATS) + "); the classes beyond RGBA8, RGBA16 and GRAY8 "
             "are timed at 4096 x 4096 only and in fewer rounds. Each goal's worst class:", ""] + \
            summary_rows(rows) + ["", "### Every class and case", ""] + compact_lines(table) + ["", "### Every goal, case by case", ""] + goal_lines(rows) + \
            ["", "## Quarter turns at every layout", ""] + turn_layout_lines(table, sse2) + \
            ["", "## One thread", ""] + single_thread_rows(table, dll) + \
            ["", "## More threads", "",
             "A run on N threads times each call and memcpy on a pool of one thread too, in the same rounds on "
             "the same cores: `speed-up over 1 thread` and `x memcpy on 1 thread` come from that run, and "
             "`memcpy's speed-up` is plain memcpy on one thread over the rows copied by the base's pool on N. "
             "The threads goal is met by the speed-up, or, where pooled memcpy itself scales less than the target, "
             "by an `x memcpy` on N threads at least the one on 1 thread. `twin's speed-up` (the 4-thread run) is "
             "that of a job through the same pool that does what the case's threads do, less the rearranging: "
             "`stream-copy` copies the rows with streaming stores (flips into a new bitmap, the turns), "
             "`touch-in-place` reads and writes back every line (in-place flips), `compute` only multiplies "
             "(the general angles); it shows how far the machine and the pool let such work scale. `pooled memcpy's "
             "own speed-up` takes the pool's rows copied on one thread as its start: one memcpy of a whole picture "
             "on one thread is slower than the same bytes copied row by row, so part of `memcpy's speed-up` is the "
             "copy routine rather than the threads.", ""] + many_thread_rows(table, dll) + \
            ["", "## One small call, split", "",
             "The plug-in's own share is the whole call less the stand-in's parts measured alone: creating the new "
             "bitmap, dispatching a method by its declaration, and handing a job to the base. The benchmark switches off the "
             "stand-in's logs of every constructor call and job (test instrumentation that grows through a run), "
             "and the stand-in writes and checks its guard bytes 16 at a time, so these parts are the stand-in's "
             "least cost, not its test bookkeeping (docs/stand-in-host.md).", ""] + call_rows(table, dll)
    if has_chart:
        lines += ["", "## Throughput against threads", "", f"![throughput]({os.path.basename(chart_path)})"]
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    if readme:
        rewrite_readme(readme, rows)


if __name__ == "__main__":
    main()
