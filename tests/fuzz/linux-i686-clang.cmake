# Linux i686 with clang: the fuzz build (libFuzzer has no GCC counterpart).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/linux-i686.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
