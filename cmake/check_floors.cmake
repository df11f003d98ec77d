# Checks the order of the rooms: the glue (plugin/, bitmap/, filterbase/)
# includes no effect (flip/, rotate/) and no kernel (kernels/), so that it
# builds other libraries with their own class list. The one exception is
# plugin/class_list.cpp, the product's list of its effects.
# Usage: cmake -DSOURCE_DIR=.../src -P check_floors.cmake
set(crossings "")
foreach(room plugin bitmap filterbase)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${room}/*.h" "${SOURCE_DIR}/${room}/*.cpp")
  foreach(file IN LISTS files)
    if(file STREQUAL "plugin/class_list.cpp")
      continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(flip|rotate|kernels)/")
    foreach(line IN LISTS includes)
      list(APPEND crossings "${file}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(crossings)
  list(JOIN crossings "\n  " text)
  message(FATAL_ERROR "the glue includes an effect or a kernel:\n  ${text}")
endif()
