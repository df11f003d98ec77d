# Linux i686 with clang: the fuzz build (libFuzzer has no GCC counterpart).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/linux-i686.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
# Coverage counters in everything the fuzzer drives (the plug-in library, the
# stand-in host, the linked plug-in code), not only in the target itself:
# libFuzzer steers by the plug-in's branches.
set(CMAKE_C_FLAGS_INIT "-m32 -fsanitize=fuzzer-no-link")
set(CMAKE_CXX_FLAGS_INIT "-m32 -fsanitize=fuzzer-no-link")
