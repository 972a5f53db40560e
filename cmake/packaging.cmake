# `cpack` in the build directory makes kav_VERSION_amd64.deb from what
# `cmake --install` puts in place. Its library dependencies are found by
# dpkg-shlibdeps (RE2's for kav-cli -E among them); the window also needs Qt's platform plugins, which no
# library names.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KAV")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "apply a list of search/replace pairs to a tree of files")
# CPack puts the summary first and indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "KAV replaces each search text of an ordered list of pairs by its
replacement in every file of a directory, and if asked in its whole tree.
Files are rewritten in place through a temporary file that replaces the
original in one step; line ends and everything else are kept.

The package holds the desktop program kav and the command-line program
kav-cli, which share one engine.")
set(CPACK_PACKAGE_CONTACT "KAV developers <kav@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
