# What `cmake --install` puts into the prefix. Every preset installs into the
# same layout, so the Linux and the Windows build can share one prefix:
#
#   bin/rawtransform, bin/rawtransform_classes   the tools (Linux build)
#   bin/RawTransform.so                          the Linux plug-in, beside the tool that loads it
#   lib/RawTransform/windows-i686/RawTransform.dll        the DLL (Windows build)
#   lib/RawTransform/windows-i686/RawTransform.dll.debug  its debug information
#   share/RawTransform/RawTransform-VERSION.xojo_plugin   the package a Xojo user installs
#   share/doc/RawTransform/                      the documentation and its pictures
#
# Included by the top-level CMakeLists.txt; the ctest test install_layout
# installs into a prefix of its own and looks at every file.
include(GNUInstallDirs)

set(RT_INSTALL_WINDOWS_DIR ${CMAKE_INSTALL_LIBDIR}/RawTransform/windows-i686)
set(RT_INSTALL_PACKAGE_DIR ${CMAKE_INSTALL_DATADIR}/RawTransform)

if(WIN32)
  # As files, not as targets: a target install would add the import library,
  # which no Xojo user needs.
  install(FILES $<TARGET_FILE:RawTransform> $<TARGET_FILE:RawTransform>.debug
          DESTINATION ${RT_INSTALL_WINDOWS_DIR})
  install(FILES ${RT_PACKAGE} DESTINATION ${RT_INSTALL_PACKAGE_DIR})
else()
  install(TARGETS rawtransform rawtransform_classes RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS RawTransform LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

file(GLOB RT_DOCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md ${CMAKE_SOURCE_DIR}/docs/*.png
     ${CMAKE_SOURCE_DIR}/docs/*.svg)
install(FILES ${RT_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(BUILD_TESTING)
  add_test(NAME install_layout
    COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_BINARY_DIR}/install_check
            -DSOURCE=${CMAKE_SOURCE_DIR} -DWINDOWS=${WIN32} -DVERSION=${PROJECT_VERSION}
            -DBINDIR=${CMAKE_INSTALL_BINDIR} -DWINDOWS_DIR=${RT_INSTALL_WINDOWS_DIR}
            -DPACKAGE_DIR=${RT_INSTALL_PACKAGE_DIR} -DDOCDIR=${CMAKE_INSTALL_DOCDIR}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_install.cmake)
  add_test(NAME docs_version
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_docs_version.cmake)
endif()
