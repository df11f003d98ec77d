# What `cmake --install` puts into the prefix. Every preset installs into the
# same layout, so the Linux and the Windows build can share one prefix:
#
#   bin/rawtransform, bin/rawtransform_classes   the tools (Linux build), stripped
#   bin/rawtransform.debug, ...                  their debug information
#   lib/rawtransform/RawTransform.so             the Linux plug-in, where the tool looks for it
#   lib/rawtransform/RawTransform.so.debug       its debug information
#   lib/rawtransform/check-variants/RawTransform-{plain,sse2,ssse3}.so (and .debug)
#                                                the builds capped for `rawtransform check --mask`
#   lib/rawtransform/windows-i686/RawTransform.dll        the DLL (Windows build)
#   lib/rawtransform/windows-i686/RawTransform.dll.debug  its debug information
#   share/RawTransform/RawTransform-VERSION.xojo_plugin   the package a Xojo user installs
#   share/RawTransform/RawTransform-VERSION-check.zip     the golden check, to unpack and run
#                                                          on a target machine
#   share/doc/RawTransform/                      the documentation and its pictures
#   share/man/man1/rawtransform.1                the tool's manual page (Linux build)
#
# The installed programs and the Linux plug-in are stripped, their debug
# information split into NAME.debug beside them and named in their
# .gnu_debuglink section, as the DLL is at every link; gdb finds it there.
#
# Included by the top-level CMakeLists.txt; the ctest test install_layout
# installs into a prefix of its own and looks at every file.
include(GNUInstallDirs)

set(RT_INSTALL_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/rawtransform)
set(RT_INSTALL_WINDOWS_DIR ${RT_INSTALL_PLUGIN_DIR}/windows-i686)
set(RT_INSTALL_PACKAGE_DIR ${CMAKE_INSTALL_DATADIR}/RawTransform)

# Everything an install takes from the build tree: `cmake --build --preset
# PRESET --target installable` (scripts/demo.sh builds it) or the whole build.
add_custom_target(installable)
if(WIN32)
  add_dependencies(installable RawTransform xojo_plugin check_archive)
  set(RT_INSTALLED_BUILD_FILES $<TARGET_FILE:RawTransform> $<TARGET_FILE:RawTransform>.debug ${RT_PACKAGE}
      ${RT_CHECK_ARCHIVE})
else()
  add_dependencies(installable RawTransform rawtransform rawtransform_classes ${RT_CHECK_VARIANTS})
  set(RT_INSTALLED_BUILD_FILES $<TARGET_FILE:RawTransform> $<TARGET_FILE:rawtransform>
      $<TARGET_FILE:rawtransform_classes>)
  foreach(variant IN LISTS RT_CHECK_VARIANTS)
    list(APPEND RT_INSTALLED_BUILD_FILES $<TARGET_FILE:${variant}>)
  endforeach()
endif()

# First of all, so that a build tree that lacks a part says which build the
# install needs instead of failing half way with a prefix half filled.
install(CODE "
  foreach(built IN ITEMS ${RT_INSTALLED_BUILD_FILES})
    if(NOT EXISTS \"\${built}\")
      message(FATAL_ERROR \"\${built} is not built: cmake --install needs the build of the installable target, \"
                          \"`cmake --build ${CMAKE_BINARY_DIR} --target installable` (or the whole build)\")
    endif()
  endforeach()")

if(WIN32)
  # As files, not as targets: a target install would add the import library,
  # which no Xojo user needs.
  install(FILES $<TARGET_FILE:RawTransform> $<TARGET_FILE:RawTransform>.debug
          DESTINATION ${RT_INSTALL_WINDOWS_DIR})
  install(FILES ${RT_PACKAGE} ${RT_CHECK_ARCHIVE} DESTINATION ${RT_INSTALL_PACKAGE_DIR})
else()
  install(TARGETS rawtransform rawtransform_classes RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS RawTransform LIBRARY DESTINATION ${RT_INSTALL_PLUGIN_DIR})
  # check-variants/ beside the plug-in, where `rawtransform check --mask`
  # looks when it is not beside the tool.
  install(TARGETS ${RT_CHECK_VARIANTS} LIBRARY DESTINATION ${RT_INSTALL_PLUGIN_DIR}/check-variants)
  set(RT_INSTALLED_VARIANTS "")
  foreach(variant IN LISTS RT_CHECK_VARIANTS)
    list(APPEND RT_INSTALLED_VARIANTS ${RT_INSTALL_PLUGIN_DIR}/check-variants/$<TARGET_FILE_NAME:${variant}>)
  endforeach()
  # Strip what was installed, keeping the debug information beside it.
  foreach(installed IN ITEMS ${CMAKE_INSTALL_BINDIR}/rawtransform ${CMAKE_INSTALL_BINDIR}/rawtransform_classes
                             ${RT_INSTALL_PLUGIN_DIR}/$<TARGET_FILE_NAME:RawTransform> ${RT_INSTALLED_VARIANTS})
    install(CODE "
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\")
      execute_process(COMMAND ${CMAKE_OBJCOPY} --only-keep-debug \"\${file}\" \"\${file}.debug\" RESULT_VARIABLE kept)
      execute_process(COMMAND ${CMAKE_OBJCOPY} --strip-unneeded --remove-section=.comment
                              \"--add-gnu-debuglink=\${file}.debug\" \"\${file}\" RESULT_VARIABLE stripped)
      if(NOT kept EQUAL 0 OR NOT stripped EQUAL 0)
        message(FATAL_ERROR \"cannot split the debug information off \${file}\")
      endif()
      file(CHMOD \"\${file}.debug\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      message(STATUS \"Stripped: \${file} (debug information in \${file}.debug)\")")
  endforeach()
endif()

file(GLOB RT_DOCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md ${CMAKE_SOURCE_DIR}/docs/*.png
     ${CMAKE_SOURCE_DIR}/docs/*.svg)
install(FILES ${RT_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Where `man rawtransform` finds it once the prefix's bin is on the PATH.
if(NOT WIN32)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/rawtransform.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

if(BUILD_TESTING)
  add_test(NAME install_layout
    COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_BINARY_DIR}/install_check
            -DSOURCE=${CMAKE_SOURCE_DIR} -DWINDOWS=${WIN32} -DVERSION=${PROJECT_VERSION}
            -DBINDIR=${CMAKE_INSTALL_BINDIR} -DPLUGIN_DIR=${RT_INSTALL_PLUGIN_DIR} -DWINDOWS_DIR=${RT_INSTALL_WINDOWS_DIR}
            -DREADELF=${CMAKE_READELF}
            -DPACKAGE_DIR=${RT_INSTALL_PACKAGE_DIR} -DDOCDIR=${CMAKE_INSTALL_DOCDIR}
            -DMANDIR=${CMAKE_INSTALL_MANDIR}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_install.cmake)
  add_test(NAME docs_version
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_docs_version.cmake)
endif()
