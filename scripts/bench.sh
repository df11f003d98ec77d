#!/usr/bin/env bash
# Runs the benchmark and regenerates docs/performance.md, its chart and the
# README's goal table: the plug-in beside memcpy, OpenCV and libyuv for i386
# and Debian's 64-bit OpenCV, on the heap layouts users' bitmaps have, and
# the shipped DLL under Wine beside the .so. Installs what it needs.
#
#   scripts/bench.sh            the whole run (about 30 minutes on a 15-core machine)
#   scripts/bench.sh --quick    small pictures, one pass of each part, the DLL's included
#
# BENCH_CORE (default 9) is the core of the one-thread runs; the runs on N
# threads take N cores from it on (from 0 where the machine has too few).
# BENCH_THREADS (default "2 4 <every core>") lists the thread counts of the
# runs on more threads.
# Each run is pinned; inside a run every candidate of a case is timed
# round-robin and reported as the median of its rounds, so ratios are taken
# within one run. The DLL and the .so take turns on the same core, pass after
# pass, each pass a process of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
quick=()
passes=2
if [[ " $* " == *" --quick "* ]]; then
  quick=(--quick)
  passes=1
fi

bash scripts/setup.sh
peers=(libopencv-imgproc-dev:i386 libyuv-dev:i386 python3-opencv python3-numpy python3-matplotlib)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake --preset linux-i686 >/dev/null
cmake --build --preset linux-i686 -j 4 --target rawtransform_bench RawTransform RawTransform-sse2
cmake --preset windows-i686 >/dev/null
cmake --build --preset windows-i686 -j 4 --target rawtransform_bench RawTransform
out=build/bench
rm -rf "$out"
mkdir -p "$out"
bench=build/linux-i686/rawtransform_bench
bench_exe=build/windows-i686/rawtransform_bench.exe

cores=$(nproc)
core=${BENCH_CORE:-9}
[ "$core" -lt "$cores" ] || core=$((cores - 1))
# N cores from the one-thread core on, or from 0 where there are too few.
cores_for() {
  local n=$1
  if [ $((core + n)) -le "$cores" ]; then echo "$core-$((core + n - 1))"; else echo "0-$((n - 1))"; fi
}

# Wine: the build tree's prefix, no debug channels, the server socket in
# Wine's own place (not under a TMPDIR that may point elsewhere), and one
# wineserver kept alive for every run, so that no run pays a server start.
# Its services start in a first run whose output goes nowhere: started by a
# timed run, they would hold that run's output open.
export WINEPREFIX="$PWD/build/windows-i686/wineprefix" WINEDEBUG=-all WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml="
unset TMPDIR
if [ ! -f "$WINEPREFIX/.rawtransform-ready" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
  touch "$WINEPREFIX/.rawtransform-ready"
fi
wineserver -p </dev/null >/dev/null 2>&1 || true  # already running: kept on
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

# Every pixel class runs on one thread at the headline layout and the layout
# matrix; the runs on more threads and the DLL's comparison take the three
# headline classes (RGBA8, RGBA16, GRAY8), which the threads and DLL goals
# are judged on.
headline=(--format RGBA8,RGBA16,GRAY8)
echo "bench: the .so on core $core (every pixel class, the headline layout and the layout matrix)"
taskset -c "$core" "$bench" --threads 1 "${quick[@]}" > "$out/rawtransform.csv"
outputs=("$out/rawtransform.csv")
if [ ${#quick[@]} -eq 0 ]; then
  echo "bench: the 8192 pictures"
  taskset -c "$core" "$bench" --threads 1 --large > "$out/large.csv"
  outputs+=("$out/large.csv")
fi
# The quarter turns again with the build whose kernels stop at SSE2, the
# least processor the plug-in supports, on the same core: each angle in a
# process of its own (--only takes a name's start), the 8192 grey pictures
# too. Its lines go to report.py apart (--sse2), beside the quarter turns
# only.
sse2_plugin=build/linux-i686/check-variants/RawTransform-sse2.so
sse2_outputs=()
for turn in rotate-90 rotate-270; do
  echo "bench: the SSE2-only build, $turn"
  taskset -c "$core" "$bench" --plugin "$sse2_plugin" --threads 1 --only "$turn" "${headline[@]}" "${quick[@]}" \
    > "$out/sse2-$turn.csv"
  sse2_outputs+=(--sse2 "$out/sse2-$turn.csv")
  if [ ${#quick[@]} -eq 0 ]; then
    taskset -c "$core" "$bench" --plugin "$sse2_plugin" --threads 1 --large --only "$turn" --format GRAY8 \
      > "$out/sse2-large-$turn.csv"
    sse2_outputs+=(--sse2 "$out/sse2-large-$turn.csv")
  fi
done
for n in $(printf '%s\n' ${BENCH_THREADS:-2 4 $cores} | sort -nu); do
  [ "$n" -gt 1 ] && [ "$n" -le "$cores" ] || continue
  echo "bench: the .so on $n threads"
  # On 4 threads, the traffic twins beside each case: what the machine and
  # the pool let the same traffic scale to.
  twins=()
  [ "$n" -ne 4 ] || twins=(--traffic-twins)
  taskset -c "$(cores_for "$n")" "$bench" --threads "$n" --scaling "${headline[@]}" "${twins[@]}" "${quick[@]}" \
    > "$out/threads-$n.csv"
  outputs+=("$out/threads-$n.csv")
done
echo "bench: OpenCV 64-bit"
taskset -c "$core" /usr/bin/python3 bench/peer_opencv64.py "${quick[@]}" > "$out/opencv64.csv"
outputs+=("$out/opencv64.csv")

# The DLL and the .so in turns, one group of cases at a time, so that the
# two processes of a pair run seconds apart rather than a whole pass apart:
# the grey 4096 pictures (16 MiB each) run largely from the L3 cache, which
# every core shares, and a pair far apart would compare two states of the
# machine. Each process times the plug-in's calls and the copy loop both
# builds share (each C library's memcpy is its own); `handoff` times the
# base's pool alone on an empty job.
groups=(call- handoff flip-horizontal flip-vertical flip-both rotate-90 rotate-180 rotate-270 rotate-30 rotate-45)
pairs=()
for pass in $(seq 1 "$passes"); do
  for threads in 1 4; do
    [ "$threads" -le "$cores" ] || continue
    if [ "$threads" -eq 1 ]; then
      where=$core
      mode=(--threads 1)
    else
      where=$(cores_for 4)
      mode=(--threads 4 --scaling)
    fi
    echo "bench: DLL against .so, pass $pass, $threads thread(s)"
    for group in "${groups[@]}"; do
      [ "$threads" -eq 1 ] || [ "$group" != call- ] || continue  # the small calls run on one thread
      so_csv="$out/so-$threads-$pass-$group.csv"
      dll_csv="$out/dll-$threads-$pass-$group.csv"
      taskset -c "$where" "$bench" --plugin-only --rounds 3 --only "$group" "${headline[@]}" "${mode[@]}" \
        "${quick[@]}" > "$so_csv"
      taskset -c "$where" wine "$bench_exe" --plugin-only --rounds 3 --only "$group" "${headline[@]}" "${mode[@]}" \
        "${quick[@]}" \
        </dev/null 2>>"$out/wine.log" | tr -d '\r' > "$dll_csv"
      pairs+=(--so "$so_csv" --dll "$dll_csv")
    done
  done
done

elapsed=$(($(date +%s) - started))
/usr/bin/python3 bench/report.py --readme README.md --run-seconds "$elapsed" "${pairs[@]}" "${sse2_outputs[@]}" \
  docs/performance.md docs/performance-threads.png "${outputs[@]}"
echo "bench: wrote docs/performance.md and the README's goal table in $((elapsed / 60)) min $((elapsed % 60)) s"
