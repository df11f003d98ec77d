#!/usr/bin/env bash
# Builds the Linux plug-in and loads it into the stand-in host, as Xojo would,
# and shows what it registers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux-i686 >/dev/null
cmake --build --preset linux-i686 -j "$(nproc)" --target rawtransform_inspect >/dev/null
build/linux-i686/rawtransform_inspect build/linux-i686/RawTransform.so
