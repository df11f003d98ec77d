# Checks rawtransform_classes' command line: --help and -h print the usage
# and exit 0, --version names the product's version, an unknown option or a
# wrong number of arguments exits 2 naming the problem, a library that cannot
# be loaded exits 1, and the plug-in lists both of its classes.
# Usage: cmake -DPROGRAM=... -DPLUGIN=... -DVERSION=... -P check_classes_tool.cmake

# expect_run(STATUS STDOUT_REGEX STDERR_REGEX ARGS...)
function(expect_run status out_regex err_regex)
  execute_process(COMMAND "${PROGRAM}" ${ARGN} RESULT_VARIABLE got OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT got STREQUAL "${status}")
    message(FATAL_ERROR "rawtransform_classes ${ARGN}: exit status ${got}, expected ${status}\n${out}${err}")
  endif()
  if(NOT out MATCHES "${out_regex}")
    message(FATAL_ERROR "rawtransform_classes ${ARGN}: standard output does not match [${out_regex}]:\n${out}")
  endif()
  if(NOT err MATCHES "${err_regex}")
    message(FATAL_ERROR "rawtransform_classes ${ARGN}: standard error does not match [${err_regex}]:\n${err}")
  endif()
endfunction()

expect_run(0 "^usage: rawtransform_classes PLUGIN\n.*--help" "^$" --help)
expect_run(0 "^usage: rawtransform_classes PLUGIN\n" "^$" -h)
expect_run(0 "^rawtransform_classes ${VERSION}\n$" "^$" --version)
expect_run(2 "^$" "unknown option --bogus\nusage: rawtransform_classes PLUGIN" --bogus)
expect_run(2 "^$" "^usage: rawtransform_classes PLUGIN\n$")
expect_run(2 "^$" "^usage: rawtransform_classes PLUGIN\n$" "${PLUGIN}" "${PLUGIN}")
expect_run(1 "^$" "^rawtransform_classes: no-such-library.so: " no-such-library.so)
expect_run(0 "registered 2 class\\(es\\)\n.*class FlipEffectRaw inherits VURuvarArudevEzu.*class RotateEffectRaw inherits VURuvarArudevEzu"
           "^$" "${PLUGIN}")
