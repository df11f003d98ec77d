#!/usr/bin/env bash
# Runs every test program of the linux-i686 preset under valgrind memcheck:
# no invalid access, no use of uninitialised values, no definite or indirect
# leak. Builds the preset first when needed. The programs run side by side,
# on half the cores. Log per program in build/linux-i686/memcheck/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux-i686 >/dev/null
cmake --build --preset linux-i686 -j "$(nproc)" >/dev/null
cd build/linux-i686
rm -rf memcheck
mkdir -p memcheck
# check PROGRAM: one program under memcheck; prints its verdict.
check() {
  if valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
       --log-file="memcheck/$1.log" "./$1" --gtest_brief=1 >"memcheck/$1.out" 2>&1; then
    echo "memcheck: $1 clean"
  else
    echo "memcheck: $1 FAILED (build/linux-i686/memcheck/$1.log)"
    return 1
  fi
}
export -f check
# The programs this build made (a stale one from an older layout is skipped).
programs=$(ctest --show-only=json-v1 2>/dev/null | grep -o '"[^"]*_tests"' | tr -d '"' | sed 's|.*/||' | sort -u)
[ -n "$programs" ] || programs=$(ls -- *_tests)
# Half the cores: the programs run threads of their own under valgrind.
jobs=$(( $(nproc) / 2 ))
[ "$jobs" -ge 1 ] || jobs=1
printf '%s\n' $programs | xargs -P "$jobs" -I{} bash -c 'check {}'
