#!/usr/bin/env bash
# The demo: installs what is missing, builds the Linux plug-in and the
# rawtransform tool, lets the tool make its test card and every
# transformation of it through the plug-in, and prints where the gallery is.
# Usage: scripts/demo.sh [OUTDIR]   (default build/linux-i686/demo)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux-i686 >/dev/null
cmake --build --preset linux-i686 -j "$(nproc)" --target rawtransform >/dev/null
out="${1:-build/linux-i686/demo}"
index=$(build/linux-i686/rawtransform demo "$out")
echo "The gallery: $(cd "$(dirname "$index")" && pwd)/$(basename "$index")"
