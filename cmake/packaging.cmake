# `cpack` in the build directory makes two Debian packages from what
# `cmake --install` puts in place: kav-cli_VERSION_ARCH.deb (the command-line
# program, which needs nothing of Qt) and kav_VERSION_ARCH.deb (the window,
# which depends on kav-cli). Their library dependencies are found by
# dpkg-shlibdeps (RE2's for kav-cli -E among them); the window also needs Qt's platform plugins, which no
# library names. Two runs of cpack give the same bytes: see
# cpack_project.cmake.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KAV")
set(CPACK_PACKAGE_CONTACT "KAV developers <kav@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.example.org/kav/")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${KAV_COMPONENTS})
set(CPACK_DEBIAN_PACKAGE_SOURCE kav)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The packages are the same bytes whatever the umask: the staged files and
# folders, the control files and the archive members get fixed modes.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_staged.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_built.cmake)

# CPack puts the first line as the summary and indents the others.
set(kav_about "KAV replaces each search text of an ordered list of pairs by its
replacement in every file of a directory, and if asked in its whole tree.
Files are rewritten in place through a temporary file that replaces the
original in one step; line ends and everything else are kept.
")
set(CPACK_DEBIAN_CLI_PACKAGE_NAME kav-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION "apply a list of search/replace pairs to a tree of files
${kav_about}
This package holds the command-line program kav-cli, with its manual page
and bash, zsh and fish completions.")
set(CPACK_DEBIAN_GUI_PACKAGE_NAME kav)
set(CPACK_DEBIAN_GUI_DESCRIPTION "apply a list of search/replace pairs to a tree of files (window)
${kav_about}
This package holds the desktop program kav (Qt 6).")
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "kav-cli (= ${PROJECT_VERSION}), qt6-qpa-plugins")

# Read by cpack when it runs, to date the packages' files.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake)
set(CPACK_KAV_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_KAV_CHANGELOG_EPOCH ${KAV_CHANGELOG_EPOCH})
# A package holds every documented feature: cpack refuses a kav-cli built
# without -E.
set(CPACK_KAV_REGEX ${KAV_REGEX})
include(CPack)
