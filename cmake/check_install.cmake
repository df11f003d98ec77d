# Installs the build tree into a prefix of its own and looks at what arrived:
# exactly the files the layout in cmake/install.cmake names, each equal to the
# file built (or to the source, for the documentation), and on Linux the
# installed tool at work with the plug-in installed beside it.
# Usage: cmake -DBUILD=... -DPREFIX=... -DSOURCE=... -DWINDOWS=0|1 -DVERSION=...
#              -DBINDIR=... -DWINDOWS_DIR=... -DPACKAGE_DIR=... -DDOCDIR=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}${errors}")
endif()

# Pairs of "installed path relative to the prefix" and "the file it must equal"
# ("-": a program, looked at by running it).
set(expected "")
set(originals "")
macro(expect installed original)
  list(APPEND expected "${installed}")
  list(APPEND originals "${original}")
endmacro()

if(WINDOWS)
  expect("${WINDOWS_DIR}/RawTransform.dll" "${BUILD}/RawTransform.dll")
  expect("${WINDOWS_DIR}/RawTransform.dll.debug" "${BUILD}/RawTransform.dll.debug")
  expect("${PACKAGE_DIR}/RawTransform-${VERSION}.xojo_plugin" "${BUILD}/RawTransform-${VERSION}.xojo_plugin")
else()
  # The programs are looked at by running them below (install may rewrite
  # their run paths, so they need not equal the built files byte for byte).
  expect("${BINDIR}/rawtransform" "-")
  expect("${BINDIR}/rawtransform_classes" "-")
  expect("${BINDIR}/RawTransform.so" "${BUILD}/RawTransform.so")
endif()
file(GLOB docs RELATIVE "${SOURCE}/docs" "${SOURCE}/docs/*.md" "${SOURCE}/docs/*.png" "${SOURCE}/docs/*.svg")
foreach(doc IN LISTS docs)
  expect("${DOCDIR}/${doc}" "${SOURCE}/docs/${doc}")
endforeach()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
set(sorted_expected ${expected})
list(SORT sorted_expected)
if(NOT installed STREQUAL sorted_expected)
  set(missing ${sorted_expected})
  list(REMOVE_ITEM missing ${installed})
  set(extra ${installed})
  list(REMOVE_ITEM extra ${sorted_expected})
  message(FATAL_ERROR "cmake --install put the wrong files into the prefix\n  missing: [${missing}]\n  unexpected: [${extra}]")
endif()

list(LENGTH expected count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET expected ${i} file)
  list(GET originals ${i} original)
  if(original STREQUAL "-")
    continue()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${PREFIX}/${file}" "${original}" RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${PREFIX}/${file} is not ${original}")
  endif()
endforeach()

if(NOT WINDOWS)
  # Run from outside the build tree, without --plugin: the tool must find
  # the plug-in beside itself.
  execute_process(COMMAND "${PREFIX}/${BINDIR}/rawtransform" size --angle 30 70x46
                  WORKING_DIRECTORY "${PREFIX}" RESULT_VARIABLE status OUTPUT_VARIABLE size ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT size STREQUAL "84x75\n")
    message(FATAL_ERROR "the installed rawtransform answered [${size}${errors}] (status ${status}), not 84x75")
  endif()
  execute_process(COMMAND "${PREFIX}/${BINDIR}/rawtransform_classes" "${PREFIX}/${BINDIR}/RawTransform.so"
                  WORKING_DIRECTORY "${PREFIX}" RESULT_VARIABLE status OUTPUT_VARIABLE classes ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT classes MATCHES "class FlipEffectRaw " OR NOT classes MATCHES "class RotateEffectRaw ")
    message(FATAL_ERROR "the installed rawtransform_classes gave (status ${status}):\n${classes}${errors}")
  endif()
endif()
message(STATUS "${PREFIX}: ${count} files as laid out, equal to the build")
