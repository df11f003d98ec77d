#!/usr/bin/env bash
# Builds the three presets from scratch where needed and runs every test:
# natively, under the sanitizers, and the Windows build under Wine; then a
# short fuzz run, the stress test under valgrind DRD and the whole suite
# under valgrind memcheck.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
status=0
for preset in linux-i686 linux-i686-asan windows-i686; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" || status=1
done
echo "=== fuzz (short run)"
bash scripts/fuzz.sh "${RT_FUZZ_SECONDS:-45}" || status=1
echo "=== valgrind DRD"
bash scripts/threadcheck.sh || status=1
echo "=== valgrind memcheck"
bash scripts/memcheck.sh || status=1
exit $status
