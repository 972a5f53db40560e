# Release builds for Linux get the hardening flags Debian builds its
# packages with (stack protector, fortified functions, format checks,
# read-only relocations bound at start), as `dpkg-buildflags` gives them
# where it is installed, and position-independent executables (PIE).
# Fortified functions need optimisation, so Debug builds are left alone, and
# so are the sanitizer builds, which instrument the same functions.
option(KAV_HARDENING "Build release builds with the distribution's hardening flags" ON)

if(NOT KAV_HARDENING OR WIN32 OR MSVC OR KAV_SANITIZE OR KAV_TSAN OR KAV_FUZZ
   OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  return()
endif()

find_program(KAV_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(KAV_DPKG_BUILDFLAGS)
if(KAV_DPKG_BUILDFLAGS)
  # Executables are PIE there by the compiler's default, or by the flags
  # dpkg-buildflags adds where it is not; CMake's PIC for the static
  # libraries would only stop calls between them from being inlined.
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${KAV_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(value UNIX_COMMAND "${value}")
    set(${kind} ${value})
  endforeach()
else()
  # Debian's defaults with hardening=+all, for systems without dpkg.
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(CPPFLAGS -D_FORTIFY_SOURCE=2)
  set(CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
  set(LDFLAGS -Wl,-z,relro -Wl,-z,now)
endif()
# The build type chooses the optimisation and debug information. The map of
# the build folder is left out: it would also rewrite __FILE__, by which
# tests find their fixtures, and the packaged programs are stripped.
list(FILTER CXXFLAGS EXCLUDE REGEX "^-(O.*|g.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
add_compile_options(${CPPFLAGS} ${CXXFLAGS})
add_link_options(${LDFLAGS})
# GCC 12 sees overlapping copies in std::string's assignment once functions
# are fortified (GCC bug 105329), where there are none.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
