# Runs the golden check and reads its report: exit status 0, the plug-in it
# loaded, the instruction sets offered and the variants chosen, one line per
# family, and the summary alone on the last line with no failure.
# Usage: cmake "-DCOMMAND=program;arg;..." [-DREFUSED=regex] [-DPLUGIN=regex] [-DCHOSEN=regex of the sets after plain] -P check_golden_report.cmake
# With -DREFUSED=regex: the check must refuse to run, with status 2 and one
# line on standard error matching regex.
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE report ERROR_VARIABLE errors RESULT_VARIABLE status)
if(DEFINED REFUSED)
  if(NOT status EQUAL 2 OR NOT errors MATCHES "^[^\n]*${REFUSED}[^\n]*\r?\n$" OR NOT report STREQUAL "")
    message(FATAL_ERROR "expected status 2 and one line [${REFUSED}]; got status ${status}:\n${report}${errors}")
  endif()
  return()
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the check ended with status ${status}:\n${report}${errors}")
endif()
string(REPLACE "\r" "" report "${report}")
foreach(line IN ITEMS "plug-in: [^\n]*(${PLUGIN})[^\n]*" "instruction sets offered: [^\n]*"
                      "variants chosen: plain${CHOSEN} \\([^\n]*")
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
