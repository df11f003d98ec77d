#!/usr/bin/env bash
# The asynchronous stress test and the thread-count tests under valgrind DRD,
# in a test-only Linux build whose shared atomic job fields (rowsDone,
# cancelRequested, finished, busy) carry DRD annotations
# (src/filterbase/job_progress.h): no suppression file, every other access of
# those fields and of the pixels is checked.
#
#   1. build/drd: the stress test 5 times with each slicing (1 row, 7 rows,
#      random), each run with its own seed, and the whole test program once;
#      every run must end with 0 DRD errors.
#   2. build/drd-racy: the same code with a plain rowsDone increment in the
#      worker frames; DRD must report it, or the check above proves nothing.
#
# RT_STRESS_ROUNDS rounds per run (default 8000); runs go RT_DRD_JOBS at a
# time (default: the cores, at most 6). Logs: build/drd/logs, build/drd-racy/logs.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${RT_STRESS_ROUNDS:-8000}
cores=$(nproc)
jobs=${RT_DRD_JOBS:-$((cores < 6 ? cores : 6))}
started=$(date +%s)

build() {  # build directory, extra cmake option
  local toolchain=()
  [ -f "$1/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake)
  cmake -S . -B "$1" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "$2" >/dev/null
  cmake --build "$1" -j "$jobs" --target async_stress_tests RawTransform >/dev/null
  rm -rf "$1/logs" && mkdir -p "$1/logs"
}
build build/drd -DRAWTRANSFORM_DRD_ANNOTATIONS=ON
build build/drd-racy -DRAWTRANSFORM_RACY_ROWS_DONE=ON

# One DRD run: directory, name, slicing ("" for the test's own mix), seed, gtest filter.
drd_run() {
  local dir=$1 name=$2 slicing=$3 seed=$4 filter=$5
  (cd "$dir" && RT_STRESS_ROUNDS=$rounds RT_STRESS_SLICING=$slicing RT_STRESS_SEED=$seed \
    valgrind --tool=drd --report-signal-unlocked=no --error-exitcode=99 --log-file="logs/$name.log" \
    ./async_stress_tests --gtest_brief=1 --gtest_filter="$filter" >"logs/$name.out" 2>&1) || true
}
export -f drd_run
export rounds

{
  for run in 1 2 3 4 5; do
    for slicing in 1 7 random; do
      echo "build/drd stress-$slicing-$run $slicing $((run * 7919)) AsyncStress.*"
    done
  done
  echo "build/drd whole-program _ 0 *"
  echo "build/drd-racy racy-1 1 1 AsyncStress.*"
  echo "build/drd-racy racy-random random 2 AsyncStress.*"
} | sed 's/ _ / "" /' | xargs -P "$jobs" -L 1 bash -c 'drd_run "$@"' _

errors_of() { grep -o 'ERROR SUMMARY: [0-9]*' "$1" 2>/dev/null | grep -o '[0-9]*$' || echo missing; }
failed=0
clean=0
for log in build/drd/logs/*.log; do
  name=$(basename "$log" .log)
  errors=$(errors_of "$log")
  if [ "$errors" = 0 ] && grep -q PASSED "build/drd/logs/$name.out"; then
    clean=$((clean + 1))
  else
    failed=1
    echo "threadcheck: $name: $errors DRD errors (build/drd/logs/$name.log)"
    grep -m1 -A14 'Conflicting\|Acquired' "$log" || tail -20 "build/drd/logs/$name.out"
  fi
done
[ "$clean" -eq 16 ] || { failed=1; echo "threadcheck: only $clean of 16 DRD runs were clean"; }

racy_reported=0
for log in build/drd-racy/logs/*.log; do
  errors=$(errors_of "$log")
  if [ "$errors" != missing ] && [ "$errors" -gt 0 ] && grep -q 'countRowsDone' "$log"; then
    racy_reported=$((racy_reported + 1))
    echo "threadcheck: racy build, $(basename "$log" .log): $errors DRD errors, in countRowsDone as meant"
  else
    failed=1
    echo "threadcheck: racy build, $(basename "$log" .log): the plain rowsDone increment was NOT reported ($errors errors)"
  fi
done

seconds=$(( $(date +%s) - started ))
if [ "$failed" -ne 0 ]; then
  echo "threadcheck: FAILED (${seconds}s)"
  exit 1
fi
echo "threadcheck: DRD clean in $clean runs (stress x 5 with slices of 1 row, 7 rows and random, $rounds rounds each;" \
  "the whole program once); the racy build reported in $racy_reported of 2 runs; ${seconds}s on $jobs of $cores cores"
