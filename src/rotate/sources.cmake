set(RT_ROTATE_SOURCES
  rotate/rotate_class.cpp
  rotate/rotate_geometry.cpp
  rotate/rotate_prepare.cpp
  rotate/rotate_worker_choice.cpp
  rotate/rotate_right_angle.cpp
  rotate/rotate_sampling.cpp)
