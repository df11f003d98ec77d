# Runs the golden check and reads its report: exit status 0, the plug-in it
# loaded, the instruction sets offered and the variants chosen, one line per
# family, and the summary alone on the last line with no failure.
# Usage: cmake "-DCOMMAND=program;arg;..." [-DREFUSED=regex | -DFAULT=regex] [-DPLUGIN=regex]
#              [-DCHOSEN=regex of the sets after plain | -DVARIANTS_UNKNOWN=1] -P check_golden_report.cmake
# With -DREFUSED=regex: the check must refuse to run, with status 2 and one
# line on standard error matching regex.
# With -DFAULT=regex: the library carries a fault on trial; the check must
# end with status 1, and every failure it lists (at least one) must end in
# a match of regex, so that the fault is found and nothing else is.
# With -DVARIANTS_UNKNOWN=1: the library is one --plugin names, so the
# report must have no line of variants chosen.
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE report ERROR_VARIABLE errors RESULT_VARIABLE status)
if(DEFINED REFUSED)
  if(NOT status EQUAL 2 OR NOT errors MATCHES "^[^\n]*${REFUSED}[^\n]*\r?\n$" OR NOT report STREQUAL "")
    message(FATAL_ERROR "expected status 2 and one line [${REFUSED}]; got status ${status}:\n${report}${errors}")
  endif()
  return()
endif()
string(REPLACE "\r" "" report "${report}")
if(DEFINED FAULT)
  string(REGEX MATCHALL "\n    failed: [^\n]*" failures "${report}")
  set(unexpected "")
  foreach(failure IN LISTS failures)
    if(NOT failure MATCHES "${FAULT}$")
      string(APPEND unexpected "${failure}")
    endif()
  endforeach()
  if(NOT status EQUAL 1 OR failures STREQUAL "" OR NOT unexpected STREQUAL "")
    message(FATAL_ERROR "expected status 1 and only failures [${FAULT}]; got status ${status}, "
                        "other failures [${unexpected}]:\n${report}${errors}")
  endif()
  message(STATUS "${report}")
  return()
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the check ended with status ${status}:\n${report}${errors}")
endif()
set(lines "plug-in: [^\n]*(${PLUGIN})[^\n]*" "instruction sets offered: [^\n]*")
if(VARIANTS_UNKNOWN)
  if(report MATCHES "(^|\n)variants chosen")
    message(FATAL_ERROR "the report names variants of a library the check was not built with:\n${report}")
  endif()
else()
  list(APPEND lines "variants chosen: plain${CHOSEN} \\(the sets this processor and --mask [a-z0-9]+ allow[^\n]*")
endif()
foreach(line IN LISTS lines)
  if(NOT report MATCHES "(^|\n)${line}\n")
    message(FATAL_ERROR "the report lacks a line [${line}]:\n${report}")
  endif()
endforeach()
foreach(family IN ITEMS "flip into a new bitmap" "flip in place" "flip of a selection" "right angles"
                        "rotation, nearest" "rotation, colour weight")
  if(NOT report MATCHES "\n${family} +[0-9]+ cases ok\n")
    message(FATAL_ERROR "the report has no passing line for ${family}:\n${report}")
  endif()
endforeach()
if(NOT report MATCHES "\n[1-9][0-9]* passed, 0 failed\n$")
  message(FATAL_ERROR "the report does not end in a summary without failures:\n${report}")
endif()
message(STATUS "${report}")
