set(RT_ROTATE_SOURCES rotate/rotate_class.cpp)
