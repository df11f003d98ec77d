#!/usr/bin/env bash
# Times rawtransform's lossless JPEG turns and flips beside jpegtran's
# (libjpeg-turbo-progs, which scripts/setup.sh installs for this script
# alone) and beside the tool's own re-encoding (--reencode), on the same
# pictures, and prints the output sizes. The pictures are made here with
# cjpeg from a generated photograph-like PPM, of whole 16 x 16 blocks so
# that every tool moves every block. A progressive IN stays progressive in
# rawtransform's OUT, so jpegtran is given -progressive for it as well.
#
#   scripts/bench-jpeg-lossless.sh [ROUNDS]     (default 7)
#
# BENCH_CORE (default 1) is the core every run is pinned to. Inside a
# round the candidates take turns, each a process of its own; the figures
# are the medians of the rounds, and the ratios are taken within one run.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
core=${BENCH_CORE:-1}
bash scripts/setup.sh
cmake --preset linux-i686 >/dev/null
cmake --build --preset linux-i686 -j 4 --target rawtransform RawTransform >/dev/null
tool=$PWD/build/linux-i686/rawtransform
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Rows of a smooth, structured picture with fine detail: each row a slice of
# one long row, shifted, so that a large picture is quick to make.
make_ppm() {
  python3 - "$1" "$2" "$3" <<'EOF'
import math, sys
w, h, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
period = 997
long_row = bytearray()
for x in range(w + period):
    long_row += bytes((int(128 + 100 * math.sin(x / 23.0) + 6 * math.sin(x / 2.1)) & 255,
                       int(128 + 90 * math.cos(x / 41.0) + 4 * math.sin(x / 1.7)) & 255,
                       int(128 + 80 * math.sin(x / 13.0) * math.cos(x / 71.0)) & 255))
with open(path, 'wb') as out:
    out.write(b'P6\n%d %d\n255\n' % (w, h))
    for y in range(h):
        start = 3 * ((y * 13 + int(40 * math.sin(y / 37.0))) % period)
        out.write(long_row[start:start + 3 * w])
EOF
}

pictures=()
add_picture() {  # name width height cjpeg-options...
  local name=$1 w=$2 h=$3
  shift 3
  make_ppm "$w" "$h" "$work/$name.ppm"
  cjpeg "$@" "$work/$name.ppm" >"$work/$name.jpg"
  rm "$work/$name.ppm"
  pictures+=("$name")
}
add_picture 8000x6000-q90-420 8000 6000 -quality 90 -sample 2x2
add_picture 4096x3072-q75-progressive 4096 3072 -quality 75 -progressive
add_picture 2048x1536-q95-444 2048 1536 -quality 95 -sample 1x1

source scripts/pinned-timing.sh
seconds() { pinned_seconds "$core" "$@"; }

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

printf '%-28s %-10s %12s %12s %12s %10s %12s %12s\n' picture job "rawtransform" jpegtran "--reencode" ratio "size (ours)" "size (jpegtran)"
for name in "${pictures[@]}"; do
  in=$work/$name.jpg
  for job in rotate90 flip rotate180; do
    case $job in
      rotate90) ours=(rotate --angle 90) theirs=(-rotate 90) ;;
      flip) ours=(flip) theirs=(-flip horizontal) ;;
      rotate180) ours=(rotate --angle 180) theirs=(-rotate 180) ;;
    esac
    [[ $name == *progressive* ]] && theirs+=(-progressive)
    : >"$work/ours.t"
    : >"$work/theirs.t"
    : >"$work/reencode.t"
    for ((r = 0; r < rounds; r++)); do
      seconds "$tool" "${ours[@]}" "$in" "$work/ours.jpg" >>"$work/ours.t"
      seconds jpegtran "${theirs[@]}" -copy none -outfile "$work/theirs.jpg" "$in" >>"$work/theirs.t"
      seconds "$tool" "${ours[@]}" --reencode "$in" "$work/reencoded.jpg" >>"$work/reencode.t"
    done
    o=$(median <"$work/ours.t")
    t=$(median <"$work/theirs.t")
    e=$(median <"$work/reencode.t")
    printf '%-28s %-10s %10.3f s %10.3f s %10.3f s %10.2f %12d %12d\n' "$name" "$job" "$o" "$t" "$e" \
      "$(echo "$o / $t" | bc -l)" "$(stat -c %s "$work/ours.jpg")" "$(stat -c %s "$work/theirs.jpg")"
  done
  printf '%-28s %-10s %49s %12d\n' "$name" "(IN)" "" "$(stat -c %s "$in")"
done
