# Checks RawTransform-VERSION.xojo_plugin, the package that goes into the
# Xojo IDE's Plugins folder: named with the product's version, a zip archive
# holding RawTransform/Build Resources/Windows/RawTransform.dll, byte for
# byte the DLL that was built, and nothing else (no other library that the
# IDE might load as a plug-in), so that it is no larger than that DLL and
# the zip's own records.
# Usage: cmake -DARCHIVE=... -DDLL=... -DUNZIP=... -DWORK=... -DVERSION=... -P check_xojo_plugin.cmake
include(${CMAKE_CURRENT_LIST_DIR}/zip_archive.cmake)
set(dll_entry "RawTransform/Build Resources/Windows/RawTransform.dll")
# The local and central records of the DLL and its three folders and the
# end record take some 500 bytes.
set(zip_records_allowance 1024)

require_zip_archive("${ARCHIVE}" "RawTransform-${VERSION}.xojo_plugin")
require_zip_entries("${ARCHIVE}" "${dll_entry}")

file(SIZE "${ARCHIVE}" package_size)
file(SIZE "${DLL}" dll_size)
math(EXPR largest "${dll_size} + ${zip_records_allowance}")
if(package_size GREATER largest)
  message(FATAL_ERROR "${ARCHIVE} is ${package_size} bytes, more than the DLL's ${dll_size} and "
                      "${zip_records_allowance} bytes of zip records: it holds more than the plug-in")
endif()

unpack_zip_archive("${ARCHIVE}" "${WORK}")
require_same_file("${WORK}/${dll_entry}" "${DLL}")
file(REMOVE_RECURSE "${WORK}")
message(STATUS "${ARCHIVE}: ${package_size} bytes, only ${dll_entry}, equal to ${DLL} (${dll_size} bytes)")
