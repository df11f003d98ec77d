set(RT_FLIP_SOURCES flip/flip_class.cpp)
