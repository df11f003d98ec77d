#!/usr/bin/env bash
# Builds the three presets from scratch where needed and runs every test:
# natively, under the sanitizers, and the Windows build under Wine; then a
# short fuzz run, the kernel tests and the golden check on two emulated older
# processors, the stress test under valgrind DRD and the whole suite under
# valgrind memcheck.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
passed=0
failed=0
# stage NAME COMMAND...: runs one stage and counts it.
stage() {
  local name="$1"
  shift
  echo "=== $name"
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "=== $name FAILED"; fi
}
preset() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs" && ctest --preset "$1" -j "$jobs"
}
for p in linux-i686 linux-i686-asan windows-i686; do
  stage "$p" preset "$p"
done
stage "fuzz (short run)" bash scripts/fuzz.sh "${RT_FUZZ_SECONDS:-45}"
stage "older processors (qemu)" bash scripts/older-processors.sh
stage "valgrind DRD" bash scripts/threadcheck.sh
stage "valgrind memcheck" bash scripts/memcheck.sh
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
