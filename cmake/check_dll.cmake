# Checks the product DLL: it exports exactly REALPluginMain, undecorated, and
# imports no DLL beyond Windows' own (KERNEL32, msvcrt) and from them only the
# functions listed below, each for a reason; it carries no debug
# information, only a link to the separate file that holds it; and its
# version resource names the product and the version given.
# Usage: cmake -DOBJDUMP=... -DWINDRES=... -DDLL=... -DVERSION=x.y.z -P check_dll.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump -p failed on ${DLL}")
endif()

# Every function the DLL may import, and who needs it. The plug-in starts no
# thread: nothing of the thread library may come in (a guarded local static
# would bring it, with SuspendThread, SetThreadContext, SetProcessAffinityMask
# and the rest of its thread code).
set(allowed_kernel32
  # The plug-in's own: none. The C runtime's start-up of a DLL (dllcrt2.o):
  Sleep
  # its support for thread-local storage (tlsthrd.o): destructors at thread exit
  DeleteCriticalSection EnterCriticalSection InitializeCriticalSection LeaveCriticalSection TlsGetValue
  # libgcc's crtbegin.o: hands the unwind tables to a libgcc DLL when one is loaded
  FreeLibrary GetModuleHandleA GetProcAddress LoadLibraryA
  # the runtime pseudo-relocator (pseudo-reloc.o), which patches references to
  # other DLLs' data; the DLL has none, so it changes no page protection
  GetLastError VirtualProtect VirtualQuery)
set(allowed_msvcrt
  # the plug-in's own
  calloc free memcpy strlen strncmp
  # the DLL start-up and its exit table
  _amsg_exit _initterm _lock _unlock realloc
  # the pseudo-relocator's report of a failure
  _iob abort fwrite vfprintf)

# The import tables: after each "DLL Name:" line, one line per function
# ("<hint address> <hint> <name>") up to a blank line.
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
string(REPLACE "\r" "" import_dump "${dump}")
string(REGEX MATCHALL "DLL Name: [^\n]+\n(\t[^\n]*\n)*" import_blocks "${import_dump}")
set(unexpected "")
foreach(block IN LISTS import_blocks)
  string(REGEX MATCH "DLL Name: ([^\n]+)" _ "${block}")
  set(dll_name "${CMAKE_MATCH_1}")
  string(TOLOWER "${dll_name}" dll)
  string(REGEX REPLACE "\\.dll$" "" dll "${dll}")
  string(REGEX MATCHALL "\n\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_0-9@]+" functions "${block}")
  foreach(line IN LISTS functions)
    string(REGEX REPLACE ".* " "" function "${line}")
    if(NOT function IN_LIST allowed_${dll})
      list(APPEND unexpected "${dll_name}!${function}")
    endif()
  endforeach()
endforeach()
if(unexpected)
  message(FATAL_ERROR "the DLL imports functions no part of it is known to need: ${unexpected}\n"
                      "(a linker map, -Wl,-Map, shows which object brings each in; list it in check_dll.cmake "
                      "with its reason only if it belongs)")
endif()
set(foreign "")
foreach(line IN LISTS imports)
  string(REPLACE "DLL Name: " "" name "${line}")
  string(TOLOWER "${name}" lowered)
  if(NOT lowered STREQUAL "kernel32.dll" AND NOT lowered STREQUAL "msvcrt.dll")
    list(APPEND foreign "${name}")
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "the DLL imports ${foreign}; only KERNEL32.dll and msvcrt.dll are allowed")
endif()

# The export name table: lines of "[ordinal] name" after "[Ordinal/Name Pointer] Table".
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start EQUAL -1)
  message(FATAL_ERROR "the DLL has no export name table")
endif()
string(SUBSTRING "${dump}" ${start} -1 table)
# The table ends at the first blank line.
string(FIND "${table}" "\n\n" end)
string(SUBSTRING "${table}" 0 ${end} table)
string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\r\n]+" exports "${table}")
set(names "")
foreach(line IN LISTS exports)
  string(REGEX REPLACE "\n\t\\[ *[0-9]+\\] " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
if(NOT names STREQUAL "REALPluginMain")
  message(FATAL_ERROR "the DLL exports [${names}]; it must export exactly REALPluginMain")
endif()

# No debug section and no symbol table: everything a debugger needs is in
# DLL.debug, which the DLL names in its .gnu_debuglink section.
execute_process(COMMAND "${OBJDUMP}" -h "${DLL}" OUTPUT_VARIABLE sections RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump -h failed on ${DLL}")
endif()
string(REGEX MATCHALL "\n +[0-9]+ \\.z?debug[^ \n]*" debug_sections "${sections}")
if(debug_sections)
  string(REGEX REPLACE "\n +[0-9]+ " " " debug_sections "${debug_sections}")
  message(FATAL_ERROR "the DLL carries debug sections:${debug_sections}")
endif()
if(NOT dump MATCHES "symbols stripped")
  message(FATAL_ERROR "the DLL still carries its symbol table")
endif()
if(NOT sections MATCHES "\n +[0-9]+ \\.gnu_debuglink ")
  message(FATAL_ERROR "the DLL has no .gnu_debuglink section naming its debug information")
endif()
get_filename_component(dll_name "${DLL}" NAME)
string(HEX "${dll_name}.debug" link_hex)
file(READ "${DLL}" dll_hex HEX)
string(FIND "${dll_hex}" "${link_hex}00" link_at)
if(link_at EQUAL -1)
  message(FATAL_ERROR "the DLL's .gnu_debuglink does not name ${dll_name}.debug")
endif()
execute_process(COMMAND "${OBJDUMP}" -h "${DLL}.debug" OUTPUT_VARIABLE debug_file_sections RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT debug_file_sections MATCHES "\\.debug_info ")
  message(FATAL_ERROR "${DLL}.debug is missing or holds no debug information")
endif()

# The version resource, read back from the DLL by windres.
execute_process(COMMAND "${WINDRES}" -i "${DLL}" -O rc OUTPUT_VARIABLE resources RESULT_VARIABLE status
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "windres cannot read the resources of ${DLL}: ${errors}")
endif()
if(NOT resources MATCHES "VERSIONINFO")
  message(FATAL_ERROR "the DLL has no version resource")
endif()
string(REPLACE "." ", " version_words "${VERSION}")
foreach(field IN ITEMS FILEVERSION PRODUCTVERSION)
  if(NOT resources MATCHES "\n *${field} ${version_words}, 0\n")
    message(FATAL_ERROR "the DLL's ${field} is not ${version_words}, 0:\n${resources}")
  endif()
endforeach()
string(REPLACE "." "\\." version_pattern "${VERSION}")
foreach(value IN ITEMS "ProductName\", \"RawTransform" "ProductVersion\", \"${version_pattern}"
                       "FileVersion\", \"${version_pattern}" "OriginalFilename\", \"RawTransform\\.dll"
                       "CompanyName\", \"[^\"]*RawTransform[^\"]*" "LegalCopyright\", \"Copyright [^\"]+")
  if(NOT resources MATCHES "VALUE \"${value}\"\n")
    message(FATAL_ERROR "the DLL's version strings lack [${value}]:\n${resources}")
  endif()
endforeach()

message(STATUS "${DLL}: exports REALPluginMain only; imports ${imports}; no debug sections; version ${VERSION}")
