set(RT_KERNEL_SOURCES
  kernels/instruction_sets.cpp
  kernels/kernel_table.cpp
  kernels/kernel_variants.cpp
  kernels/mirror_rows_plain.cpp
  kernels/quarter_turn_plain.cpp
  kernels/sample_rows_plain.cpp
  kernels/quarter_turn_sse2.cpp
  kernels/quarter_turn_ssse3.cpp
  kernels/quarter_turn_avx2.cpp
  kernels/mirror_rows_sse2.cpp
  kernels/mirror_rows_ssse3.cpp
  kernels/mirror_rows_avx2.cpp
  kernels/sample_rows_sse2.cpp
  kernels/sample_rows_avx2.cpp)
# Instruction sets beyond the baseline SSE2 only on the files named for them
# (never FMA: products are rounded before they are summed).
set_source_files_properties(kernels/quarter_turn_ssse3.cpp kernels/mirror_rows_ssse3.cpp PROPERTIES COMPILE_OPTIONS -mssse3)
set_source_files_properties(kernels/quarter_turn_avx2.cpp kernels/mirror_rows_avx2.cpp kernels/sample_rows_avx2.cpp
  PROPERTIES COMPILE_OPTIONS -mavx2)
