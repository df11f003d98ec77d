#!/usr/bin/env bash
# Builds the libFuzzer target (clang -m32, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs it for the given number
# of seconds (default 60), keeping its corpus in build/fuzz/corpus.
#   scripts/fuzz.sh          # the short run of the test command
#   scripts/fuzz.sh 3600     # a long run
# The run's log is build/fuzz/fuzz.log; any mismatch, sanitizer report or
# crash fails the command and leaves a crash-* input in build/fuzz.
# Sources with a size and nil pixels are among the layouts the input may
# choose (each must be refused with errorCode 18); FUZZ_NIL_PIXELS=0 leaves
# them out.
# Then the rawtransform tool's metadata readers (EXIF, XMP, Photoshop
# resources, JPEG markers) for a quarter of the time, at least 10 s, with
# their corpus in build/fuzz/metadata-corpus (seeded from
# tests/fuzz/metadata-seeds) and their log in build/fuzz/metadata-fuzz.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build/fuzz
# A build configured before the fuzz toolchain counted coverage in the plug-in
# too is made afresh (the toolchain's flags apply at the first configure only).
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q 'fuzzer-no-link' "$dir/CMakeCache.txt"; then rm -rf "$dir"; fi
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=tests/fuzz/linux-i686-clang.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRAWTRANSFORM_SANITIZE=ON -DRAWTRANSFORM_FUZZ=ON -DBUILD_TESTING=ON >/dev/null
cmake --build "$dir" -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target transform_fuzzer RawTransform metadata_fuzzer
mkdir -p "$dir/corpus"
# Inputs that once found a fault run first, every time.
cp tests/fuzz/seeds/* "$dir/corpus/"
cd "$dir"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ./transform_fuzzer -max_total_time="$seconds" -max_len=512 -print_final_stats=1 corpus >fuzz.log 2>&1 || {
  tail -40 fuzz.log
  echo "fuzz: FAILED (see build/fuzz/fuzz.log)"
  exit 1
}
runs=$(grep -o 'Done [0-9]* runs' fuzz.log | awk '{print $2}')
echo "fuzz: $runs executions in ${seconds}s, no mismatch, no sanitizer report" \
  "(sources without pixels: $([ "${FUZZ_NIL_PIXELS:-1}" = 1 ] && echo included || echo 'left out, FUZZ_NIL_PIXELS=0'))"
# The tool's metadata readers, for a quarter of the time (at least 10 s).
meta_seconds=$(( seconds / 4 > 10 ? seconds / 4 : 10 ))
mkdir -p metadata-corpus
# Their inputs that once found a fault (XMP packets of many values and many
# prefixes, which an editor quadratic in them took minutes on) run first.
cp ../../tests/fuzz/metadata-seeds/* metadata-corpus/
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ./metadata_fuzzer -max_total_time="$meta_seconds" -max_len=4096 -print_final_stats=1 metadata-corpus >metadata-fuzz.log 2>&1 || {
  tail -40 metadata-fuzz.log
  echo "fuzz: the metadata readers FAILED (see build/fuzz/metadata-fuzz.log)"
  exit 1
}
meta_runs=$(grep -o 'Done [0-9]* runs' metadata-fuzz.log | awk '{print $2}')
echo "fuzz: the tool's metadata readers, $meta_runs executions in ${meta_seconds}s, no sanitizer report"
