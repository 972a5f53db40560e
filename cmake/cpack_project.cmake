# Read by cpack as it starts. A kav-cli without -E (configured with
# -DKAV_REGEX=OFF) is not packaged: the manual page and the README document
# -E.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_KAV_REGEX)
  message(FATAL_ERROR "kav-cli was built without -E (-DKAV_REGEX=OFF), which its manual page documents; "
                      "packages are made from a build with RE2 (Debian: libre2-dev and pkg-config)")
endif()

# Every file, folder and archive member of the packages is dated
# SOURCE_DATE_EPOCH when it is set: if the caller has not set it, it is the
# date of the last commit, or outside a git clone the date of the newest
# changelog entry. The modes are fixed whatever the umask (cpack_staged.cmake,
# cpack_built.cmake); the rest (owners, order, the compressed documents) is
# the same from run to run already.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git -C ${CPACK_KAV_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE epoch RESULT_VARIABLE failed ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch ${CPACK_KAV_CHANGELOG_EPOCH})
  endif()
  if(epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  endif()
endif()
