#!/usr/bin/env bash
# Runs every test program of the linux-i686 preset under valgrind memcheck:
# no invalid access, no use of uninitialised values, no definite or indirect
# leak. Builds the preset first when needed. Log per program in
# build/linux-i686/memcheck/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux-i686 >/dev/null
cmake --build --preset linux-i686 -j "$(nproc)" >/dev/null
cd build/linux-i686
mkdir -p memcheck
status=0
for program in *_tests; do
  if valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
       --log-file="memcheck/$program.log" "./$program" --gtest_brief=1 >"memcheck/$program.out" 2>&1; then
    echo "memcheck: $program clean"
  else
    echo "memcheck: $program FAILED (build/linux-i686/memcheck/$program.log)"
    status=1
  fi
done
exit $status
