# Run by cpack once it has made the packages. A Debian package is an ar
# archive whose members (debian-binary, control.tar.gz, data.tar.*) cpack
# adds with the modes the umask gave its work files; each member's mode is
# set to 0644 here, in place, so that a package is the same bytes whatever
# the umask.
foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE ${package} size)
  set(offset 8)  # past "!<arch>\n"
  while(offset LESS size)
    # A member's header is 60 bytes of text: its mode in octal at 40 (8
    # bytes), its size in decimal at 48 (10 bytes); the data follow, padded
    # to an even length.
    file(READ ${package} header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 40 8 mode)
    string(SUBSTRING "${header}" 48 10 length)
    string(STRIP "${length}" length)
    if(NOT length MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    if(NOT mode STREQUAL "100644  ")
      math(EXPR at "${offset} + 40")
      execute_process(
        COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=\"$2\" conv=notrunc status=none" sh ${package} ${at}
        RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "${package}: the mode of an archive member could not be set")
      endif()
    endif()
    math(EXPR offset "${offset} + 60 + ${length} + ${length} % 2")
  endwhile()
endforeach()
