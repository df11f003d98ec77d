#!/usr/bin/env bash
# Runs the benchmark and regenerates docs/performance.md and its chart: the
# plug-in beside memcpy, OpenCV and libyuv for i386 and Debian's 64-bit
# OpenCV. Pass --quick for a short run on small pictures.
#
# Each run is pinned: the one-thread run, with the workers alone and the
# peers, to one core; the runs on N threads (2, 4 and all) to N cores, with
# memcpy on the same N threads. Inside a run every candidate of a case is
# timed round-robin and reported as the median of its rounds, so ratios are
# taken within one run.
set -euo pipefail
cd "$(dirname "$0")/.."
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
cmake --build --preset linux-i686 -j "$(nproc)" --target rawtransform_bench RawTransform
mkdir -p build/bench
bench=build/linux-i686/rawtransform_bench
cores=$(nproc)
# The last cores are the least likely to share with the machine's own work.
first=$((cores > 1 ? 1 : 0))
taskset -c "$first" "$bench" --threads 1 "$@" > build/bench/rawtransform.csv
outputs=(build/bench/rawtransform.csv)
if [[ " $* " != *" --quick "* ]]; then
  taskset -c "$first" "$bench" --threads 1 --large "$@" > build/bench/large.csv
  outputs+=(build/bench/large.csv)
fi
for n in $(printf '%s\n' 2 4 "$cores" | sort -nu); do
  [ "$n" -gt 1 ] && [ "$n" -le "$cores" ] || continue
  taskset -c "0-$((n - 1))" "$bench" --threads "$n" --scaling "$@" > "build/bench/threads-$n.csv"
  outputs+=("build/bench/threads-$n.csv")
done
taskset -c "$first" /usr/bin/python3 bench/peer_opencv64.py "$@" > build/bench/opencv64.csv
/usr/bin/python3 bench/report.py --readme README.md docs/performance.md docs/performance-threads.png \
  "${outputs[@]}" build/bench/opencv64.csv
echo "bench: wrote docs/performance.md and the README's goal table"
