#!/usr/bin/python3
"""Times the benchmark's cases in Debian's 64-bit OpenCV (python3-opencv, with
its SSE4/AVX2 dispatch), the strongest peer a user has outside Xojo.

Every call writes into a destination made once, as the plug-in's calls write
into recycled, already touched storage: a call that allocated and first
touched a new destination would count the system's page mapping, not
OpenCV. One thread (cv2.setNumThreads(1)); the figure of a case is the median
of several rounds. scripts/bench.sh runs this pinned to one core.

Writes CSV lines in the benchmark's own form (variant "opencv64") to standard
output. Usage: peer_opencv64.py [--quick]
"""
import math
import statistics
import sys
import time

import cv2
import numpy as np

QUICK = "--quick" in sys.argv
SAMPLE_SECONDS = 0.01 if QUICK else 0.04
ROUNDS = 3 if QUICK else 7
# One format of each pixel class: its samples' type and OpenCV's channels
# (RGBX8's unused byte as a fourth, so that OpenCV moves the same bytes).
FORMATS = {"GRAY8": (np.uint8, 1), "GRAYALPHA8": (np.uint8, 2), "GRAY16": (np.uint16, 1), "RGB8": (np.uint8, 3),
           "RGBX8": (np.uint8, 4), "RGBA8": (np.uint8, 4), "GRAYALPHA16": (np.uint16, 2), "RGB16": (np.uint16, 3),
           "RGBA16": (np.uint16, 4)}
# The classes the benchmark times at every size and with its full rounds;
# the others at 4096 x 4096 with fewer rounds, as bench/bench_main.cpp does.
HEADLINE = ("RGBA8", "RGBA16", "GRAY8")
CLASS_ROUNDS = 3
OTHERS = [f for f in FORMATS if f not in HEADLINE]


def seconds_per_call(call, rounds=None):
    rounds = rounds or ROUNDS
    call()
    calls = 1
    while True:
        start = time.perf_counter()
        for _ in range(calls):
            call()
        if time.perf_counter() - start >= SAMPLE_SECONDS or calls >= 1 << 20:
            break
        calls *= 2
    samples = []
    for _ in range(rounds):
        start = time.perf_counter()
        for _ in range(calls):
            call()
        samples.append((time.perf_counter() - start) / calls)
    return statistics.median(samples)


def picture(w, h, fmt):
    dtype, channels = FORMATS[fmt]
    shape = (h, w, channels) if channels > 1 else (h, w)
    return np.random.default_rng(7).integers(0, 255, size=shape, dtype=dtype)


def emit(name, w, h, fmt, seconds):
    dtype, channels = FORMATS[fmt]
    size = w * h * channels * np.dtype(dtype).itemsize
    print(f"{name},opencv64,1,{w},{h},{fmt},{seconds:.9g},{size}", flush=True)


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


def rounds_of(fmt):
    return ROUNDS if fmt in HEADLINE else min(ROUNDS, CLASS_ROUNDS)


def right_angle_cases(sizes, formats):
    for w, h in sizes:
        for fmt in formats:
            rounds = rounds_of(fmt)
            src = picture(w, h, fmt)
            same = np.empty_like(src)
            turned = np.empty((w, h) + src.shape[2:], dtype=src.dtype)
            for name, code in (("flip-horizontal", 1), ("flip-vertical", 0), ("flip-both", -1)):
                emit(name, w, h, fmt, seconds_per_call(lambda: cv2.flip(src, code, dst=same), rounds))
                emit(name + "-inplace", w, h, fmt, seconds_per_call(lambda: cv2.flip(src, code, dst=src), rounds))
            for name, code, dst in (("rotate-90", cv2.ROTATE_90_CLOCKWISE, turned), ("rotate-180", cv2.ROTATE_180, same),
                                    ("rotate-270", cv2.ROTATE_90_COUNTERCLOCKWISE, turned)):
                emit(name, w, h, fmt, seconds_per_call(lambda: cv2.rotate(src, code, dst=dst), rounds))


def general_angle_cases(sizes, formats, cases=("nearest", "blend"), angles=(30, 45), prefix=""):
    for w, h in sizes:
        for fmt in formats:
            src = picture(w, h, fmt)
            for angle in angles:
                m, size = inverse_map(angle, w, h)
                dst = np.empty((size[1], size[0]) + src.shape[2:], dtype=src.dtype)
                for method in cases:
                    interpolation = cv2.INTER_NEAREST if method == "nearest" else cv2.INTER_LINEAR
                    flags = interpolation | cv2.WARP_INVERSE_MAP
                    emit(f"{prefix}rotate-{angle}-{method}", w, h, fmt, seconds_per_call(
                        lambda: cv2.warpAffine(src, m, size, dst=dst, flags=flags, borderMode=cv2.BORDER_CONSTANT),
                        rounds_of(fmt)))


def call_flip(side, fmt):
    src = picture(side, side, fmt)
    dst = np.empty_like(src)
    emit("call-flip-horizontal", side, side, fmt, seconds_per_call(lambda: cv2.flip(src, 1, dst=dst), rounds_of(fmt)))


def call_cases():
    for side in (1, 64):
        call_flip(side, "RGBA8")
        general_angle_cases([(side, side)], ["RGBA8"], angles=(30,), prefix="call-")
    # The 64 x 64 flip of every other class.
    for fmt in FORMATS:
        if fmt != "RGBA8":
            call_flip(64, fmt)


def main():
    cv2.setNumThreads(1)
    print("case,variant,threads,width,height,format,seconds,bytes", flush=True)
    if QUICK:
        right_angle_cases([(512, 512)], FORMATS)
        general_angle_cases([(512, 512)], FORMATS)
    else:
        right_angle_cases([(4096, 4096), (4000, 3000)], HEADLINE)
        right_angle_cases([(4096, 4096)], OTHERS)
        right_angle_cases([(8192, 8192)], ["RGBA8", "GRAY8"])
        general_angle_cases([(4096, 4096), (4000, 3000)], HEADLINE)
        general_angle_cases([(4096, 4096)], OTHERS)
    call_cases()


if __name__ == "__main__":
    main()
