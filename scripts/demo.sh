#!/usr/bin/env bash
# The demo: installs what is missing, builds the Linux plug-in, the
# rawtransform tool and the rest of what an install takes, lets the tool
# make its test card and every transformation of it through the plug-in,
# and prints where the gallery is.
# Usage: scripts/demo.sh [OUTDIR]   (default build/linux-i686/demo)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux-i686 >/dev/null
# installable: the tool, its plug-in (and its builds capped for `check
# --mask`) and rawtransform_classes, all that
# `cmake --install build/linux-i686 --prefix PREFIX` takes afterwards.
cmake --build --preset linux-i686 -j "$(nproc)" --target installable >/dev/null
out="${1:-build/linux-i686/demo}"
index=$(build/linux-i686/rawtransform demo "$out")
echo "The gallery: $(cd "$(dirname "$index")" && pwd)/$(basename "$index")"
