# The product DLL as it ships: a VERSIONINFO resource naming the product and
# its version, and no debug information inside it. The debug information goes
# to RawTransform.dll.debug beside it, which the DLL names in its
# .gnu_debuglink section, so gdb and crash tools find it when it is present.
# Included by src/CMakeLists.txt for the Windows build.
#
# rt_release_dll(TARGET)
function(rt_release_dll target)
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/src/plugin/version.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})

  # Split after every link: the tests, the package and the install all see
  # the stripped DLL, the very file a Xojo user gets.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Moving the debug information of ${target} into $<TARGET_FILE_NAME:${target}>.debug"
    VERBATIM)
endfunction()
