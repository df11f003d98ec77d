#!/usr/bin/env bash
# The kernel tests and the golden check on emulated older processors
# (qemu-user): one with SSE2 but no SSSE3 (coreduo, an Intel Core Duo T2600)
# and one with SSSE3 but no AVX (Conroe, a Core 2). qemu answers CPUID as
# that processor and refuses the SSSE3 and AVX instructions it lacks, so the
# plug-in's detection and every fall-back run as on a user's old machine.
# Each model is first confirmed by the check's own "instruction sets
# offered" line. Usage: scripts/older-processors.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/linux-i686}"
command -v qemu-i386 >/dev/null || bash scripts/setup.sh
if [ ! -x "$build/rawtransform" ] || [ ! -x "$build/kernel_tests" ]; then
  cmake --preset linux-i686 >/dev/null
  cmake --build "$build" -j "$(nproc)" --target rawtransform kernel_tests
fi

failed=0
# model CPU OFFERED: runs everything under -cpu CPU, which must offer exactly OFFERED.
model() {
  local cpu="$1" offered="$2" start report
  start=$(date +%s)
  echo "=== $cpu (expects: $offered)"
  report=$(qemu-i386 -cpu "$cpu" "$build/rawtransform" check 2>/dev/null) || true
  if ! grep -qx "instruction sets offered: $offered" <<<"$report"; then
    echo "$cpu does not offer exactly [$offered]:"
    echo "$report" | head -3
    failed=$((failed + 1))
    return
  fi
  for mask in plain sse2 ssse3 avx2; do
    if qemu-i386 -cpu "$cpu" "$build/rawtransform" check --mask "$mask" 2>/dev/null >"$build/check-$cpu-$mask.txt"; then
      echo "check --mask $mask: $(grep '^variants chosen' "$build/check-$cpu-$mask.txt" | cut -d'(' -f1)/ $(tail -1 "$build/check-$cpu-$mask.txt")"
    else
      echo "check --mask $mask FAILED:"
      cat "$build/check-$cpu-$mask.txt"
      failed=$((failed + 1))
    fi
  done
  # Tests of a variant the processor lacks skip themselves.
  if qemu-i386 -cpu "$cpu" "$build/kernel_tests" --gtest_brief=1 >"$build/kernel-tests-$cpu.txt" 2>/dev/null; then
    echo "kernel tests: $(grep -E '^\[  PASSED  \]|^\[  SKIPPED \]' "$build/kernel-tests-$cpu.txt" | tr -s ' ' | tr '\n' ' ')"
  else
    echo "kernel tests FAILED under $cpu:"
    grep -E 'FAILED|Failure' "$build/kernel-tests-$cpu.txt" | head -20
    failed=$((failed + 1))
  fi
  echo "$cpu: $(($(date +%s) - start)) s"
}

model coreduo "sse2"
model Conroe "sse2 ssse3"
[ "$failed" -eq 0 ]
