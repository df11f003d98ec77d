#!/usr/bin/python3
"""Interleaves sample_bench (the tiled samplers and the current workers, a
32-bit process) with 64-bit OpenCV's cv2.warpAffine on the same turns, both
on one thread, and prints each candidate's median and its ratio to OpenCV.

OpenCV gets a destination made once (dst=), as the plug-in's storage is, and
runs on one thread (cv2.setNumThreads(1)). Pin the whole run to one core:
    taskset -c 3 bench/sample_bench.py build/linux-i686/sample_bench [--rounds N] [--size N]
"""
import math
import statistics
import subprocess
import sys
import time

import cv2
import numpy as np

FORMATS = {"RGBA8": (np.uint8, 4), "RGBA16": (np.uint16, 4), "GRAY8": (np.uint8, 1)}


def inverse_map(angle, w, h):
    # The plug-in's geometry: single-precision angle, cosine and sine.
    t = np.float32(angle * 6.283185307179586)
    r = np.float32(t / np.float32(360.0))
    c, s = float(np.float32(math.cos(float(r)))), float(np.float32(math.sin(float(r))))
    xs = [0, w * c, -h * s, w * c - h * s]
    ys = [0, w * s, h * c, w * s + h * c]
    min_x, min_y = min(xs), min(ys)
    size = (int(max(xs) - min_x + 1), int(max(ys) - min_y + 1))
    m = np.array([[c, s, c * min_x + s * min_y], [-s, c, c * min_y - s * min_x]], dtype=np.float64)
    return m, size


def opencv_round(size, times):
    rng = np.random.default_rng(7)
    for fmt, (dtype, channels) in FORMATS.items():
        shape = (size, size, channels) if channels > 1 else (size, size)
        src = rng.integers(0, 255, size=shape, dtype=dtype)
        for angle in (30, 45):
            m, dsize = inverse_map(angle, size, size)
            dshape = (dsize[1], dsize[0], channels) if channels > 1 else (dsize[1], dsize[0])
            dst = np.ones(dshape, dtype=dtype)
            for method, interpolation in (("nearest", cv2.INTER_NEAREST), ("blend", cv2.INTER_LINEAR)):
                flags = interpolation | cv2.WARP_INVERSE_MAP
                call = lambda: cv2.warpAffine(src, m, dsize, dst=dst, flags=flags, borderMode=cv2.BORDER_CONSTANT)
                call()
                start = time.perf_counter()
                call()
                times.setdefault(f"rotate-{angle}-{method} {fmt}", {}).setdefault("opencv64", []).append(
                    time.perf_counter() - start)


def main():
    bench = sys.argv[1]
    rounds = 5
    size = 4096
    args = sys.argv[2:]
    if "--rounds" in args:
        rounds = int(args[args.index("--rounds") + 1])
    if "--size" in args:
        size = int(args[args.index("--size") + 1])
    cv2.setNumThreads(1)
    times = {}
    for _ in range(rounds):
        out = subprocess.run([bench, "--rounds", "1", "--size", str(size), "--csv"], check=True,
                             capture_output=True, text=True).stdout
        for line in out.splitlines()[1:]:
            case, candidate, _, seconds = line.split(",")
            times.setdefault(case, {}).setdefault(candidate, []).append(float(seconds))
        opencv_round(size, times)
    print(f"{'case':28} {'candidate':22} {'ms':>9} {'x opencv64':>11}")
    for case, candidates in times.items():
        base = statistics.median(candidates["opencv64"])
        for name, values in candidates.items():
            m = statistics.median(values)
            print(f"{case:28} {name:22} {m * 1e3:9.1f} {base / m:11.2f}")


if __name__ == "__main__":
    main()
