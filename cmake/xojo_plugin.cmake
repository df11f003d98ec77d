# What a Xojo user is given, two zip archives side by side in build/windows-i686
# (VERSION from project() in the top-level CMakeLists.txt):
#
# RawTransform-VERSION.xojo_plugin, the package that goes into the IDE's
# Plugins folder as it is, laid out as Xojo reads it and holding the plug-in
# only:
#   RawTransform/Build Resources/Windows/RawTransform.dll
# Every library in the Plugins folder that exports REALPluginMain is a
# plug-in the IDE may load, so the golden check and its capped builds (each
# of them such a library) never go in there.
#
# RawTransform-VERSION-check.zip, the golden check a user unpacks and runs
# on a target machine (docs/building.md), with its own copy of the plug-in,
# which the check finds beside itself:
#   RawTransform-VERSION-check/RawTransformCheck.exe
#   RawTransform-VERSION-check/RawTransform.dll
#   RawTransform-VERSION-check/check-variants/RawTransform-{plain,sse2,ssse3}.dll
#
# Included by the top-level CMakeLists.txt for the Windows build.
set(RT_PACKAGE ${CMAKE_BINARY_DIR}/RawTransform-${PROJECT_VERSION}.xojo_plugin)
set(RT_PACKAGE_STAGE ${CMAKE_BINARY_DIR}/xojo_plugin_stage)
set(RT_PACKAGE_DLL_DIR "${RT_PACKAGE_STAGE}/RawTransform/Build Resources/Windows")

set(RT_CHECK_ARCHIVE_NAME RawTransform-${PROJECT_VERSION}-check)
set(RT_CHECK_ARCHIVE ${CMAKE_BINARY_DIR}/${RT_CHECK_ARCHIVE_NAME}.zip)
set(RT_CHECK_ARCHIVE_STAGE ${CMAKE_BINARY_DIR}/check_archive_stage)
set(RT_CHECK_ARCHIVE_DIR ${RT_CHECK_ARCHIVE_STAGE}/${RT_CHECK_ARCHIVE_NAME})
set(RT_CHECK_VARIANT_FILES "")
foreach(variant IN LISTS RT_CHECK_VARIANTS)
  list(APPEND RT_CHECK_VARIANT_FILES $<TARGET_FILE:${variant}>)
endforeach()

add_custom_command(
  OUTPUT ${RT_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${RT_PACKAGE_STAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RT_PACKAGE_DLL_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:RawTransform> ${RT_PACKAGE_DLL_DIR}/RawTransform.dll
  COMMAND ${CMAKE_COMMAND} -E rm -f ${RT_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -E chdir ${RT_PACKAGE_STAGE} ${CMAKE_COMMAND} -E tar cf ${RT_PACKAGE} --format=zip RawTransform
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS RawTransform
  COMMENT "Packing RawTransform-${PROJECT_VERSION}.xojo_plugin"
  VERBATIM)
add_custom_target(xojo_plugin ALL DEPENDS ${RT_PACKAGE})

add_custom_command(
  OUTPUT ${RT_CHECK_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${RT_CHECK_ARCHIVE_STAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RT_CHECK_ARCHIVE_DIR}/check-variants
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:RawTransformCheck> ${RT_CHECK_ARCHIVE_DIR}/RawTransformCheck.exe
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:RawTransform> ${RT_CHECK_ARCHIVE_DIR}/RawTransform.dll
  COMMAND ${CMAKE_COMMAND} -E copy ${RT_CHECK_VARIANT_FILES} ${RT_CHECK_ARCHIVE_DIR}/check-variants
  COMMAND ${CMAKE_COMMAND} -E rm -f ${RT_CHECK_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} -E chdir ${RT_CHECK_ARCHIVE_STAGE}
          ${CMAKE_COMMAND} -E tar cf ${RT_CHECK_ARCHIVE} --format=zip ${RT_CHECK_ARCHIVE_NAME}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS RawTransform RawTransformCheck ${RT_CHECK_VARIANTS}
  COMMENT "Packing ${RT_CHECK_ARCHIVE_NAME}.zip"
  VERBATIM)
add_custom_target(check_archive ALL DEPENDS ${RT_CHECK_ARCHIVE})

if(BUILD_TESTING)
  # Both archives are read back by unzip where it is installed, a reader
  # other than the one that wrote them.
  find_program(RT_UNZIP unzip)
  set(RT_ARCHIVE_CHECK_ARGUMENTS -DUNZIP=${RT_UNZIP} -DVERSION=${PROJECT_VERSION})
  add_test(NAME xojo_plugin_package
    COMMAND ${CMAKE_COMMAND} -DARCHIVE=${RT_PACKAGE} -DDLL=$<TARGET_FILE:RawTransform> ${RT_ARCHIVE_CHECK_ARGUMENTS}
            -DWORK=${CMAKE_BINARY_DIR}/xojo_plugin_check -P ${CMAKE_SOURCE_DIR}/cmake/check_xojo_plugin.cmake)
  add_test(NAME check_archive
    COMMAND ${CMAKE_COMMAND} -DARCHIVE=${RT_CHECK_ARCHIVE} -DPACKAGE=${RT_PACKAGE} -DDLL=$<TARGET_FILE:RawTransform>
            -DCHECK=$<TARGET_FILE:RawTransformCheck> "-DVARIANTS=${RT_CHECK_VARIANT_FILES}"
            "-DRUNNER=${CMAKE_CROSSCOMPILING_EMULATOR}" ${RT_ARCHIVE_CHECK_ARGUMENTS}
            -DWORK=${CMAKE_BINARY_DIR}/check_archive_check -P ${CMAKE_SOURCE_DIR}/cmake/check_check_archive.cmake)
endif()
