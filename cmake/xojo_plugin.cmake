# The package a Xojo user installs: build/windows-i686/RawTransform-VERSION.xojo_plugin
# (VERSION from project() in the top-level CMakeLists.txt), a zip archive laid
# out as Xojo reads it from its Plugins folder:
#   RawTransform/Build Resources/Windows/RawTransform.dll
# and, beside Build Resources, the golden check a user runs on a target
# machine (docs/building.md), which Xojo does not build into applications:
#   RawTransform/Check/RawTransformCheck.exe
#   RawTransform/Check/check-variants/RawTransform-{plain,sse2,ssse3}.dll
# Included by the top-level CMakeLists.txt for the Windows build.
set(RT_PACKAGE_STAGE ${CMAKE_BINARY_DIR}/xojo_plugin_stage)
set(RT_PACKAGE ${CMAKE_BINARY_DIR}/RawTransform-${PROJECT_VERSION}.xojo_plugin)
set(RT_PACKAGE_DLL_DIR "${RT_PACKAGE_STAGE}/RawTransform/Build Resources/Windows")
set(RT_PACKAGE_CHECK_DIR "${RT_PACKAGE_STAGE}/RawTransform/Check")
set(RT_PACKAGE_VARIANT_FILES "")
foreach(variant IN LISTS RT_CHECK_VARIANTS)
  list(APPEND RT_PACKAGE_VARIANT_FILES $<TARGET_FILE:${variant}>)
endforeach()

add_custom_command(
  OUTPUT ${RT_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${RT_PACKAGE_STAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RT_PACKAGE_DLL_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:RawTransform> ${RT_PACKAGE_DLL_DIR}/RawTransform.dll
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RT_PACKAGE_CHECK_DIR}/check-variants
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:RawTransformCheck> ${RT_PACKAGE_CHECK_DIR}/RawTransformCheck.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${RT_PACKAGE_VARIANT_FILES} ${RT_PACKAGE_CHECK_DIR}/check-variants
  COMMAND ${CMAKE_COMMAND} -E rm -f ${RT_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -E chdir ${RT_PACKAGE_STAGE} ${CMAKE_COMMAND} -E tar cf ${RT_PACKAGE} --format=zip RawTransform
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS RawTransform RawTransformCheck ${RT_CHECK_VARIANTS}
  COMMENT "Packing RawTransform-${PROJECT_VERSION}.xojo_plugin"
  VERBATIM)
add_custom_target(xojo_plugin ALL DEPENDS ${RT_PACKAGE})

if(BUILD_TESTING)
  find_program(RT_UNZIP unzip)
  add_test(NAME xojo_plugin_package
    COMMAND ${CMAKE_COMMAND} -DARCHIVE=${RT_PACKAGE} -DDLL=$<TARGET_FILE:RawTransform> -DUNZIP=${RT_UNZIP}
            -DVERSION=${PROJECT_VERSION} -DCHECK=$<TARGET_FILE:RawTransformCheck>
            "-DRUNNER=${CMAKE_CROSSCOMPILING_EMULATOR}"
            -DWORK=${CMAKE_BINARY_DIR}/xojo_plugin_check -P ${CMAKE_SOURCE_DIR}/cmake/check_xojo_plugin.cmake)
endif()
