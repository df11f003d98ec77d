# Installs the build tree into a prefix of its own and looks at what arrived:
# exactly the files the layout in cmake/install.cmake names, each equal to the
# file built (or to the source, for the documentation); on Linux the
# programs and the plug-in stripped with their debug information beside
# them, and the installed tool at work with the plug-in where it looks.
# Usage: cmake -DBUILD=... -DPREFIX=... -DSOURCE=... -DWINDOWS=0|1 -DVERSION=...
#              -DBINDIR=... -DPLUGIN_DIR=... -DWINDOWS_DIR=... -DPACKAGE_DIR=... -DDOCDIR=...
#              -DMANDIR=...
#              -DREADELF=... -P check_install.cmake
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
  expect("${PACKAGE_DIR}/RawTransform-${VERSION}-check.zip" "${BUILD}/RawTransform-${VERSION}-check.zip")
else()
  # Stripped, so unlike the built files: looked at below, and by running them.
  set(variants "")
  foreach(cap IN ITEMS plain sse2 ssse3)
    list(APPEND variants "${PLUGIN_DIR}/check-variants/RawTransform-${cap}.so")
  endforeach()
  foreach(stripped IN ITEMS "${BINDIR}/rawtransform" "${BINDIR}/rawtransform_classes" "${PLUGIN_DIR}/RawTransform.so"
                            ${variants})
    expect("${stripped}" "-")
    expect("${stripped}.debug" "-")
  endforeach()
  expect("${MANDIR}/man1/rawtransform.1" "${SOURCE}/docs/rawtransform.1")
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
  # No symbols and no debug sections in what is installed, a link to the
  # debug information, and the debug information in the file it names.
  foreach(stripped IN ITEMS "${BINDIR}/rawtransform" "${BINDIR}/rawtransform_classes" "${PLUGIN_DIR}/RawTransform.so"
                            ${variants})
    execute_process(COMMAND "${READELF}" -S -W "${PREFIX}/${stripped}" OUTPUT_VARIABLE sections RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR sections MATCHES "\\.debug_|\\.symtab" OR NOT sections MATCHES "\\.gnu_debuglink")
      message(FATAL_ERROR "${PREFIX}/${stripped} is not stripped with a debug link:\n${sections}")
    endif()
    execute_process(COMMAND "${READELF}" -S -W "${PREFIX}/${stripped}.debug" OUTPUT_VARIABLE sections RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT sections MATCHES "\\.debug_info" OR NOT sections MATCHES "\\.symtab")
      message(FATAL_ERROR "${PREFIX}/${stripped}.debug holds no debug information:\n${sections}")
    endif()
  endforeach()
  # Run from outside the build tree, without --plugin: the tool must find
  # the plug-in where it was installed.
  execute_process(COMMAND "${PREFIX}/${BINDIR}/rawtransform" --verbose size --angle 30 70x46
                  WORKING_DIRECTORY "${PREFIX}" RESULT_VARIABLE status OUTPUT_VARIABLE size ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT size STREQUAL "84x75\n" OR NOT errors MATCHES "plug-in [^\n]*/${PLUGIN_DIR}/RawTransform.so\n")
    message(FATAL_ERROR "the installed rawtransform answered [${size}${errors}] (status ${status}), not 84x75 "
                        "with the plug-in of ${PLUGIN_DIR}")
  endif()
  # The golden check of a capped build: check-variants/ beside the plug-in.
  execute_process(COMMAND "${PREFIX}/${BINDIR}/rawtransform" check --mask plain
                  WORKING_DIRECTORY "${PREFIX}" RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT report MATCHES "plug-in: [^\n]*/${PLUGIN_DIR}/check-variants/RawTransform-plain.so")
    message(FATAL_ERROR "the installed rawtransform check --mask plain gave (status ${status}):\n${report}${errors}")
  endif()
  execute_process(COMMAND "${PREFIX}/${BINDIR}/rawtransform_classes" "${PREFIX}/${PLUGIN_DIR}/RawTransform.so"
                  WORKING_DIRECTORY "${PREFIX}" RESULT_VARIABLE status OUTPUT_VARIABLE classes ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT classes MATCHES "class FlipEffectRaw " OR NOT classes MATCHES "class RotateEffectRaw ")
    message(FATAL_ERROR "the installed rawtransform_classes gave (status ${status}):\n${classes}${errors}")
  endif()
  # The manual page as man formats it, every groff warning an error.
  find_program(GROFF groff)
  if(GROFF)
    execute_process(COMMAND "${GROFF}" -man -ww -z "${PREFIX}/${MANDIR}/man1/rawtransform.1"
                    RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
      message(FATAL_ERROR "groff finds fault with the installed manual page (status ${status}):\n${errors}")
    endif()
  endif()
endif()
message(STATUS "${PREFIX}: ${count} files as laid out, equal to the build")
