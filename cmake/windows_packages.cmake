# The two ways Windows users get the programs, made by the target
# windows_packages in a cross build (scripts/windows-package):
# kav-VERSION-win64.msi, an installer, and kav-VERSION-win64.zip, the same
# files to unpack anywhere. Both hold kav.exe, kav-cli.exe, the licence and
# the README, the last two as .txt files that Windows opens with a double-click.
if(NOT KAV_REGEX)
  # As cpack does: the README documents -E.
  add_custom_target(windows_packages
    COMMAND ${CMAKE_COMMAND} -E echo "kav-cli was built without -E (-DKAV_REGEX=OFF); the packages are made from a build with it"
    COMMAND ${CMAKE_COMMAND} -E false)
  return()
endif()
set(KAV_WIN_PACKAGE kav-${PROJECT_VERSION}-win64)
set(stage ${CMAKE_BINARY_DIR}/package/${KAV_WIN_PACKAGE})
set(msi ${CMAKE_BINARY_DIR}/${KAV_WIN_PACKAGE}.msi)
set(zip ${CMAKE_BINARY_DIR}/${KAV_WIN_PACKAGE}.zip)
add_custom_command(OUTPUT ${msi} ${zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${msi} ${zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kav> $<TARGET_FILE:kav-cli> ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${stage}/README.txt
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/package
          ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${KAV_WIN_PACKAGE}
  # The icon Apps & Features shows is in the installer only.
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/winui/kav.ico ${stage}
  COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DSTAGE=${stage} -DWXS=${PROJECT_SOURCE_DIR}/data/windows/kav.wxs
          -DOUT=${msi} -P ${PROJECT_SOURCE_DIR}/cmake/windows_msi.cmake
  COMMAND ${CMAKE_COMMAND} -E rm -f ${stage}/kav.ico
  DEPENDS kav kav-cli ${PROJECT_SOURCE_DIR}/data/windows/kav.wxs ${PROJECT_SOURCE_DIR}/cmake/windows_msi.cmake
          ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/winui/kav.ico
  VERBATIM)
add_custom_target(windows_packages DEPENDS ${msi} ${zip})
