# Checks RawTransform-VERSION-check.zip, the golden check a user runs on a
# target machine: named with the product's version, a zip archive holding
# in RawTransform-VERSION-check/ the check program, the plug-in and the
# capped builds its --mask loads, each byte for byte the one built, and
# nothing else; the plug-in the same as the one in the package. The check,
# run from the unpacked archive as a user runs it (through RUNNER, Wine
# here), finds the plug-in beside itself and passes, as built and under one
# mask, and passes on the plug-in unpacked from the package (--plugin).
# Usage: cmake -DARCHIVE=... -DPACKAGE=... -DDLL=... -DCHECK=... -DVARIANTS=...
#        -DRUNNER=... -DUNZIP=... -DWORK=... -DVERSION=... -P check_check_archive.cmake
include(${CMAKE_CURRENT_LIST_DIR}/zip_archive.cmake)
set(folder "RawTransform-${VERSION}-check")
set(check_entry "${folder}/RawTransformCheck.exe")
set(dll_entry "${folder}/RawTransform.dll")
set(package_dll_entry "RawTransform/Build Resources/Windows/RawTransform.dll")

# Pairs of "entry" and "the file built it must equal".
set(entries "${check_entry}" "${dll_entry}")
set(originals "${CHECK}" "${DLL}")
foreach(variant IN LISTS VARIANTS)
  get_filename_component(name "${variant}" NAME)
  list(APPEND entries "${folder}/check-variants/${name}")
  list(APPEND originals "${variant}")
endforeach()
list(LENGTH VARIANTS variant_count)
if(NOT variant_count EQUAL 3)
  message(FATAL_ERROR "the check needs its three capped builds (plain, sse2, ssse3), not [${VARIANTS}]")
endif()

require_zip_archive("${ARCHIVE}" "${folder}.zip")
require_zip_entries("${ARCHIVE}" "${entries}")

unpack_zip_archive("${ARCHIVE}" "${WORK}/check")
foreach(entry original IN ZIP_LISTS entries originals)
  require_same_file("${WORK}/check/${entry}" "${original}")
endforeach()
unpack_zip_archive("${PACKAGE}" "${WORK}/package")
require_same_file("${WORK}/check/${dll_entry}" "${WORK}/package/${package_dll_entry}")

foreach(arguments IN ITEMS "" "--mask;sse2" "--plugin;${WORK}/package/${package_dll_entry}")
  execute_process(COMMAND ${RUNNER} "${WORK}/check/${check_entry}" ${arguments} OUTPUT_VARIABLE report
                  ERROR_VARIABLE errors RESULT_VARIABLE status)
  string(REPLACE "\r" "" report "${report}")
  if(NOT status EQUAL 0 OR NOT report MATCHES "\n[1-9][0-9]* passed, 0 failed\n$")
    message(FATAL_ERROR "the unpacked check [${arguments}] ended with status ${status}:\n${report}${errors}")
  endif()
  if(arguments STREQUAL "" AND NOT report MATCHES "plug-in: [^\n]*${folder}[/\\\\]RawTransform\\.dll \\(as built\\)")
    message(FATAL_ERROR "the unpacked check did not load the plug-in beside it:\n${report}")
  endif()
  if(arguments MATCHES "^--plugin" AND NOT report MATCHES "plug-in: [^\n]*Build Resources[/\\\\]Windows[/\\\\]RawTransform\\.dll")
    message(FATAL_ERROR "the unpacked check with --plugin did not load the package's plug-in:\n${report}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "${ARCHIVE}: ${entries}, equal to the files built, its plug-in the package's; the check passes "
               "on both")
