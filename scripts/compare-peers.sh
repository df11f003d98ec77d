#!/usr/bin/env bash
# rawtransform beside ImageMagick (convert) and vips on the same operations:
# a horizontal flip, a vertical flip and a quarter turn of a JPEG and of a
# PNG photograph-like picture, each at every program's defaults and at
# matched settings (JPEG quality 90 with 4:2:0 sampling; PNG zlib level 6
# with the adaptive row filter). Every run is pinned to the same processors,
# the three programs interleaved, and the median of five runs is printed as
# a Markdown table for docs/rawtransform.md.
#
# Usage: scripts/compare-peers.sh [CPUS] [WIDTHxHEIGHT]   (default 8-11, 3840x2400)
# Needs the linux-i686 build (cmake --build --preset linux-i686); RAWTRANSFORM
# names another rawtransform program, RUNS another number of runs.
set -euo pipefail -f
cd "$(dirname "$0")/.."
cpus="${1:-8-11}"
size="${2:-3840x2400}"
runs="${RUNS:-5}"

missing=()
[ -x /usr/bin/convert ] || missing+=(imagemagick)
[ -x /usr/bin/vips ] || missing+=(libvips-tools)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi
# Debian's programs by their own paths, whatever else PATH holds.
im=/usr/bin/convert
vips=/usr/bin/vips
rt="${RAWTRANSFORM:-$PWD/build/linux-i686/rawtransform}"
[ -x "$rt" ] || { echo "no $rt: build the linux-i686 preset first" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/compare-peers.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# A photograph-like picture: a plasma fractal, blurred a little, with noise.
$im -seed 11 -size 960x600 plasma:fractal -blur 0x2 -resize "$size!" -attenuate 0.4 +noise Gaussian \
    -depth 8 -type TrueColor "$work/picture.png"
$im "$work/picture.png" -quality 90 -sampling-factor 2x2 "$work/picture.jpg"

source scripts/pinned-timing.sh
seconds() { pinned_seconds "$cpus" "$@"; }  # seconds a pinned command takes, its output thrown away

median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }'; }

megabytes() { stat -c %s "$1" | awk '{ printf "%.1f", $1 / 1000000 }'; }

jpeg_form() {  # quality and sampling as ImageMagick reads them back
  /usr/bin/identify -format '%Q %[jpeg:sampling-factor]' "$1" 2>/dev/null | sed 's/2x2,1x1,1x1/4:2:0/; s/1x1,1x1,1x1/4:4:4/; s/2x1,1x1,1x1/4:2:2/'
}

# One row: its label, the input, the output's extension, then the three
# command lines (IN and OUT written as @IN and @OUT), separated by "--".
row() {
  local label="$1" in="$2" ext="$3"
  shift 3
  local -a commands=()
  local current=""
  for word in "$@"; do
    if [ "$word" = "--" ]; then
      commands+=("$current")
      current=""
    else
      current+="${current:+ }$word"
    fi
  done
  commands+=("$current")
  local -a times=("" "" "")
  for ((r = 0; r < runs; r++)); do
    for i in 0 1 2; do
      local out="$work/out$i.$ext"
      rm -f "$out"
      local line="${commands[$i]//@IN/$in}"
      line="${line//@OUT/$out}"
      # shellcheck disable=SC2086  # the command line is split into words on purpose
      times[i]+="$(seconds $line) "
    done
  done
  local -a med=()
  for i in 0 1 2; do med+=("$(echo "${times[$i]}" | tr ' ' '\n' | grep . | median)"); done
  local sizes="" forms=""
  for i in 0 1 2; do
    sizes+="${sizes:+ / }$(megabytes "$work/out$i.$ext")"
    [ "$ext" = jpg ] && forms+="${forms:+ / }$(jpeg_form "$work/out$i.$ext")"
  done
  local ratio_im ratio_vips
  ratio_im=$(echo "${med[2]} / ${med[0]}" | bc -l | awk '{ printf "%.2f", $1 }')
  ratio_vips=$(echo "${med[2]} / ${med[1]}" | bc -l | awk '{ printf "%.2f", $1 }')
  echo "| $label | ${med[0]} s | ${med[1]} s | ${med[2]} s | $ratio_im | $ratio_vips | $sizes MB${forms:+ ($forms)} |"
}

echo "| operation, settings | ImageMagick | vips | rawtransform | rawtransform / ImageMagick | rawtransform / vips | OUT: ImageMagick / vips / rawtransform |"
echo "|---|---:|---:|---:|---:|---:|---|"
J="$work/picture.jpg"
P="$work/picture.png"
row "JPEG flip horizontal, defaults" "$J" jpg $im @IN -flop @OUT -- $vips flip @IN @OUT horizontal -- "$rt" flip @IN @OUT
row "JPEG flip vertical, defaults" "$J" jpg $im @IN -flip @OUT -- $vips flip @IN @OUT vertical -- "$rt" flip --type vertical @IN @OUT
row "JPEG rotate 90, defaults" "$J" jpg $im @IN -rotate 90 @OUT -- $vips rot @IN @OUT d90 -- "$rt" rotate --angle 90 @IN @OUT
row "JPEG flip horizontal, Q 90 4:2:0" "$J" jpg $im @IN -flop -quality 90 -sampling-factor 2x2 @OUT -- \
    $vips flip @IN "@OUT[Q=90,subsample-mode=on]" horizontal -- "$rt" flip --quality 90 @IN @OUT
row "JPEG rotate 90, Q 90 4:2:0" "$J" jpg $im @IN -rotate 90 -quality 90 -sampling-factor 2x2 @OUT -- \
    $vips rot @IN "@OUT[Q=90,subsample-mode=on]" d90 -- "$rt" rotate --angle 90 --quality 90 @IN @OUT
row "PNG flip horizontal, defaults" "$P" png $im @IN -flop @OUT -- $vips flip @IN @OUT horizontal -- "$rt" flip @IN @OUT
row "PNG flip vertical, defaults" "$P" png $im @IN -flip @OUT -- $vips flip @IN @OUT vertical -- "$rt" flip --type vertical @IN @OUT
row "PNG rotate 90, defaults" "$P" png $im @IN -rotate 90 @OUT -- $vips rot @IN @OUT d90 -- "$rt" rotate --angle 90 @IN @OUT
row "PNG flip horizontal, zlib 6 adaptive" "$P" png $im @IN -flop -quality 65 -define png:compression-strategy=1 @OUT -- \
    $vips flip @IN "@OUT[compression=6,filter=all]" horizontal -- "$rt" flip --compression 6 @IN @OUT
row "PNG rotate 90, zlib 6 adaptive" "$P" png $im @IN -rotate 90 -quality 65 -define png:compression-strategy=1 @OUT -- \
    $vips rot @IN "@OUT[compression=6,filter=all]" d90 -- "$rt" rotate --angle 90 --compression 6 @IN @OUT
echo
echo "$size pixels, RGB, 8 bits; pinned to processors $cpus (taskset), the three interleaved, medians of $runs."
echo "$($im -version | head -1 | cut -d' ' -f2-3), vips $($vips --version | cut -d- -f2), $("$rt" --version)."
