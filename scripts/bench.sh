#!/usr/bin/env bash
# Runs the benchmark and regenerates docs/performance.md and its chart:
# the plug-in beside memcpy, OpenCV and libyuv for i386 and Debian's 64-bit
# OpenCV, in one run. Pass --quick for a short run on small pictures.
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
cmake --build --preset linux-i686 -j "$(nproc)" --target rawtransform_bench
mkdir -p build/bench
build/linux-i686/rawtransform_bench "$@" > build/bench/rawtransform.csv
/usr/bin/python3 bench/peer_opencv64.py "$@" > build/bench/opencv64.csv
/usr/bin/python3 bench/report.py docs/performance.md docs/performance-threads.png \
  build/bench/rawtransform.csv build/bench/opencv64.csv
echo "bench: wrote docs/performance.md"
