# Checks that the documentation names the product's one version: every
# "RawTransform X.Y.Z", "RawTransform-X.Y.Z.xojo_plugin" and
# "VERSION X.Y.Z" in README.md and docs/*.md is VERSION, and the pages that
# tell users which version they read (building.md, xojo-reference.md) name it.
# Usage: cmake -DSOURCE=... -DVERSION=... -P check_docs_version.cmake
file(GLOB pages "${SOURCE}/README.md" "${SOURCE}/docs/*.md")
set(wrong "")
foreach(page IN LISTS pages)
  file(READ "${page}" text)
  string(REGEX MATCHALL "RawTransform[- ][0-9]+\\.[0-9]+\\.[0-9]+|VERSION [0-9]+\\.[0-9]+\\.[0-9]+" mentions "${text}")
  foreach(mention IN LISTS mentions)
    string(REGEX REPLACE "^[^0-9]+" "" named "${mention}")
    if(NOT named STREQUAL VERSION)
      get_filename_component(name "${page}" NAME)
      list(APPEND wrong "${name}: ${mention}")
    endif()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "the documentation names another version than ${VERSION}:\n  ${wrong}")
endif()
foreach(name IN ITEMS building.md xojo-reference.md)
  file(READ "${SOURCE}/docs/${name}" text)
  string(FIND "${text}" "RawTransform ${VERSION}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "docs/${name} does not say that it describes RawTransform ${VERSION}")
  endif()
endforeach()
message(STATUS "the documentation names version ${VERSION} throughout")
