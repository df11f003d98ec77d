set(RT_KERNEL_SOURCES
  kernels/instruction_sets.cpp
  kernels/kernel_table.cpp
  kernels/row_moves.cpp
  kernels/quarter_turn_plain.cpp
  kernels/sample_nearest.cpp
  kernels/sample_color_weight.cpp
  kernels/kernels_sse2.cpp
  kernels/kernels_ssse3.cpp
  kernels/kernels_avx2.cpp
  kernels/quarter_turn_sse2.cpp
  kernels/quarter_turn_avx2.cpp
  kernels/mirror_rows_fast_sse2.cpp
  kernels/mirror_rows_fast_ssse3.cpp
  kernels/mirror_rows_fast_avx2.cpp
  kernels/sample_tiles_sse2.cpp
  kernels/sample_tiles_avx2.cpp)
# Instruction sets beyond the baseline SSE2 only on the files named for them
# (never FMA: products are rounded before they are summed).
set_source_files_properties(kernels/kernels_ssse3.cpp kernels/mirror_rows_fast_ssse3.cpp
  PROPERTIES COMPILE_OPTIONS -mssse3)
set_source_files_properties(kernels/kernels_avx2.cpp kernels/quarter_turn_avx2.cpp kernels/mirror_rows_fast_avx2.cpp
  kernels/sample_tiles_avx2.cpp PROPERTIES COMPILE_OPTIONS -mavx2)
