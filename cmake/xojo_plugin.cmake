# The package a Xojo user installs: build/windows-i686/RawTransform-VERSION.xojo_plugin
# (VERSION from project() in the top-level CMakeLists.txt), a zip archive laid
# out as Xojo reads it from its Plugins folder:
#   RawTransform/Build Resources/Windows/RawTransform.dll
# Included by the top-level CMakeLists.txt for the Windows build.
set(RT_PACKAGE_STAGE ${CMAKE_BINARY_DIR}/xojo_plugin_stage)
set(RT_PACKAGE ${CMAKE_BINARY_DIR}/RawTransform-${PROJECT_VERSION}.xojo_plugin)
set(RT_PACKAGE_DLL_DIR "${RT_PACKAGE_STAGE}/RawTransform/Build Resources/Windows")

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

if(BUILD_TESTING)
  find_program(RT_UNZIP unzip)
  add_test(NAME xojo_plugin_package
    COMMAND ${CMAKE_COMMAND} -DARCHIVE=${RT_PACKAGE} -DDLL=$<TARGET_FILE:RawTransform> -DUNZIP=${RT_UNZIP}
            -DVERSION=${PROJECT_VERSION}
            -DWORK=${CMAKE_BINARY_DIR}/xojo_plugin_check -P ${CMAKE_SOURCE_DIR}/cmake/check_xojo_plugin.cmake)
endif()
