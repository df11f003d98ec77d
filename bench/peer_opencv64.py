#!/usr/bin/python3
"""Times the benchmark's cases in Debian's 64-bit OpenCV (python3-opencv, with
its SSE4/AVX2 dispatch), the strongest peer a user has outside Xojo.

Writes CSV lines in the benchmark's own form (variant "opencv64") to standard
output. Usage: peer_opencv64.py [--quick]
"""
import math
import sys
import time

import cv2
import numpy as np

BUDGET = 0.05 if "--quick" in sys.argv else 0.25
FORMATS = {"RGBA8": (np.uint8, 4), "RGBA16": (np.uint16, 4), "GRAY8": (np.uint8, 1)}


def seconds_per_call(call):
    call()
    best, spent, calls = 1e30, 0.0, 1
    while spent < BUDGET:
        start = time.perf_counter()
        for _ in range(calls):
            call()
        elapsed = time.perf_counter() - start
        best = min(best, elapsed / calls)
        spent += elapsed
        if elapsed < BUDGET / 20:
            calls *= 2
    return best


def picture(w, h, fmt):
    dtype, channels = FORMATS[fmt]
    shape = (h, w, channels) if channels > 1 else (h, w)
    return np.random.default_rng(7).integers(0, 255, size=shape, dtype=dtype)


def emit(name, threads, w, h, fmt, seconds):
    dtype, channels = FORMATS[fmt]
    size = w * h * channels * np.dtype(dtype).itemsize
    print(f"{name},opencv64,{threads},{w},{h},{fmt},{seconds:.9g},{size}", flush=True)


def each_thread_count(run):
    for threads in (1, 0):
        cv2.setNumThreads(1 if threads == 1 else -1)
        run(1 if threads == 1 else cv2.getNumThreads())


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


def main():
    quick = "--quick" in sys.argv
    print("case,variant,threads,width,height,format,seconds,bytes", flush=True)
    sizes = [(512, 512)] if quick else [(512, 512), (4096, 4096), (8192, 8192)]
    general_sizes = [(512, 512)] if quick else [(512, 512), (4096, 4096)]
    for w, h in sizes:
        for fmt in FORMATS:
            if w > 4096 and fmt != "RGBA8":
                continue
            src = picture(w, h, fmt)
            for name, code in (("flip-horizontal", 1), ("flip-vertical", 0), ("flip-both", -1)):
                each_thread_count(lambda n: emit(name, n, w, h, fmt, seconds_per_call(lambda: cv2.flip(src, code))))
                each_thread_count(lambda n: emit(name + "-inplace", n, w, h, fmt,
                                                 seconds_per_call(lambda: cv2.flip(src, code, dst=src))))
            for name, code in (("rotate-90", cv2.ROTATE_90_CLOCKWISE), ("rotate-180", cv2.ROTATE_180),
                               ("rotate-270", cv2.ROTATE_90_COUNTERCLOCKWISE)):
                each_thread_count(lambda n: emit(name, n, w, h, fmt, seconds_per_call(lambda: cv2.rotate(src, code))))
    for w, h in general_sizes:
        for fmt in FORMATS:
            src = picture(w, h, fmt)
            for angle in (30, 45):
                m, size = inverse_map(angle, w, h)
                for method, interpolation in (("nearest", cv2.INTER_NEAREST), ("blend", cv2.INTER_LINEAR)):
                    flags = interpolation | cv2.WARP_INVERSE_MAP
                    name = f"rotate-{angle}-{method}"
                    each_thread_count(lambda n: emit(name, n, w, h, fmt, seconds_per_call(
                        lambda: cv2.warpAffine(src, m, size, flags=flags, borderMode=cv2.BORDER_CONSTANT))))


if __name__ == "__main__":
    main()
