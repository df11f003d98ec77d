set(RT_ROTATE_SOURCES
  rotate/rotate_class.cpp
  rotate/rotate_geometry.cpp
  rotate/rotate_prepare.cpp
  rotate/rotate_right_angle.cpp
  rotate/rotate_nearest.cpp
  rotate/rotate_color_weight.cpp)
