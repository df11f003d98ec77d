set(RT_FLIP_SOURCES flip/flip_class.cpp flip/flip_prepare.cpp flip/flip_workers.cpp flip/flip_workers_sse2.cpp
  flip/flip_workers_ssse3.cpp)
set_source_files_properties(flip/flip_workers_ssse3.cpp PROPERTIES COMPILE_OPTIONS -mssse3)
