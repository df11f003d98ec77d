# Checks RawTransform-VERSION.xojo_plugin: named with the product's version, a
# zip archive holding RawTransform/Build Resources/Windows/RawTransform.dll,
# byte for byte the DLL that was built, and the golden check in
# RawTransform/Check (its program byte for byte the one built, and the capped
# builds its --mask loads), nothing else. The check, run from the unpacked
# package as a user runs it (through RUNNER, Wine here), finds the packaged
# DLL by itself and passes, as built and under one mask.
# Usage: cmake -DARCHIVE=... -DDLL=... -DCHECK=... -DRUNNER=... -DUNZIP=... -DWORK=... -DVERSION=...
#        -P check_xojo_plugin.cmake
set(dll_entry "RawTransform/Build Resources/Windows/RawTransform.dll")
set(check_entry "RawTransform/Check/RawTransformCheck.exe")
set(expected "${check_entry}" "RawTransform/Check/check-variants/RawTransform-plain.dll"
             "RawTransform/Check/check-variants/RawTransform-sse2.dll"
             "RawTransform/Check/check-variants/RawTransform-ssse3.dll" "${dll_entry}")
list(SORT expected)
if(NOT EXISTS "${ARCHIVE}")
  message(FATAL_ERROR "${ARCHIVE} was not built")
endif()
get_filename_component(archive_name "${ARCHIVE}" NAME)
if(NOT archive_name STREQUAL "RawTransform-${VERSION}.xojo_plugin")
  message(FATAL_ERROR "the package is named ${archive_name}; it must be RawTransform-${VERSION}.xojo_plugin")
endif()

file(READ "${ARCHIVE}" magic LIMIT 4 HEX)
if(NOT magic STREQUAL "504b0304")
  message(FATAL_ERROR "${ARCHIVE} is not a zip archive (starts with ${magic})")
endif()

# The entries, read by unzip where it is installed (a reader other than the
# one that wrote the archive), else by cmake.
if(UNZIP)
  execute_process(COMMAND "${UNZIP}" -Z1 "${ARCHIVE}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
else()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${ARCHIVE}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${ARCHIVE}")
endif()
string(REPLACE "\n" ";" entries "${listing}")
set(files "")
foreach(entry IN LISTS entries)
  if(entry STREQUAL "" OR entry MATCHES "/$")
    continue()  # directory entries
  endif()
  list(APPEND files "${entry}")
endforeach()
list(SORT files)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "${ARCHIVE} holds [${files}]; it must hold exactly ${expected}")
endif()
foreach(entry IN LISTS entries)
  set(inside FALSE)
  foreach(file IN LISTS expected)
    string(FIND "${file}" "${entry}" at)
    if(at EQUAL 0)
      set(inside TRUE)
    endif()
  endforeach()
  if(NOT entry STREQUAL "" AND NOT inside)
    message(FATAL_ERROR "${ARCHIVE} has an entry outside the layout: ${entry}")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(UNZIP)
  execute_process(COMMAND "${UNZIP}" -q "${ARCHIVE}" -d "${WORK}" RESULT_VARIABLE status)
else()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${ARCHIVE}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot extract ${ARCHIVE}")
endif()
foreach(pair IN ITEMS "${dll_entry}|${DLL}" "${check_entry}|${CHECK}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 entry)
  list(GET pair 1 built)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/${entry}" "${built}" RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${entry} in ${ARCHIVE} is not the one built (${built})")
  endif()
endforeach()

foreach(mask IN ITEMS "" "--mask;sse2")
  execute_process(COMMAND ${RUNNER} "${WORK}/${check_entry}" ${mask} OUTPUT_VARIABLE report ERROR_VARIABLE errors
                  RESULT_VARIABLE status)
  string(REPLACE "\r" "" report "${report}")
  if(NOT status EQUAL 0 OR NOT report MATCHES "\n[1-9][0-9]* passed, 0 failed\n$")
    message(FATAL_ERROR "the packaged check [${mask}] ended with status ${status}:\n${report}${errors}")
  endif()
  if(mask STREQUAL "" AND NOT report MATCHES "plug-in: [^\n]*Build Resources/Windows/RawTransform\\.dll \\(as built\\)")
    message(FATAL_ERROR "the packaged check did not load the packaged DLL:\n${report}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "${ARCHIVE}: ${expected}; the DLL and the check equal to ${DLL} and ${CHECK}; the check passes")
