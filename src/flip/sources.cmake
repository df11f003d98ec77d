set(RT_FLIP_SOURCES flip/flip_class.cpp flip/flip_prepare.cpp flip/flip_workers.cpp)
