#!/usr/bin/env bash
# Runs the asynchronous stress test of the linux-i686 preset under valgrind
# DRD (RT_STRESS_ROUNDS rounds, default 1500): no data race, no misuse of
# locks. tests/hardening/drd.supp covers the two atomic job fields, which DRD
# cannot recognise as atomic.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux-i686 >/dev/null
cmake --build --preset linux-i686 -j "$(nproc)" --target async_stress_tests RawTransform >/dev/null
cd build/linux-i686
RT_STRESS_ROUNDS=${RT_STRESS_ROUNDS:-1500} valgrind --tool=drd --report-signal-unlocked=no \
  --suppressions=../../tests/hardening/drd.supp --error-exitcode=99 --log-file=drd.log \
  ./async_stress_tests --gtest_brief=1 >drd.out 2>&1 || {
  tail -40 drd.log
  echo "threadcheck: FAILED (build/linux-i686/drd.log)"
  exit 1
}
echo "threadcheck: DRD clean on the stress and thread-count tests"
