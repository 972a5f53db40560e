# A static library for the target system that Debian packages only for Linux:
# built from Debian's source package (scripts/debian-source) with the same
# cross compiler, once per build folder, only its library target, on two
# cores so the build around it is not starved. Makes the imported target
# NAME (its headers in the source's top folder).
# Usage: kav_debian_source_library(NAME PACKAGE VERSION TARGET LIBRARY_FILE
#          [PATCH_COMMAND ...] [CMAKE_ARGS ...] [DEFINITIONS ...])
include(ExternalProject)
function(kav_debian_source_library name package version target library)
  cmake_parse_arguments(ARG "" "" "PATCH_COMMAND;CMAKE_ARGS;DEFINITIONS" ${ARGN})
  set(work ${CMAKE_BINARY_DIR}/${package})
  set(source ${work}/fetch/source)
  set(binary ${work}/build)
  set(patch)
  if(ARG_PATCH_COMMAND)
    set(patch PATCH_COMMAND ${ARG_PATCH_COMMAND})
  endif()
  ExternalProject_Add(${package}_build
    PREFIX ${work}
    SOURCE_DIR ${source}
    BINARY_DIR ${binary}
    DOWNLOAD_COMMAND ${PROJECT_SOURCE_DIR}/scripts/debian-source ${package} ${version} ${work}/fetch
    UPDATE_COMMAND ""
    ${patch}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
               -DBUILD_SHARED_LIBS=OFF ${ARG_CMAKE_ARGS}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${binary} --target ${target} -j 2
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${binary}/${library})
  # Named before it is fetched, so configuring finds the folder.
  file(MAKE_DIRECTORY ${source})
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${binary}/${library}
                                           INTERFACE_INCLUDE_DIRECTORIES ${source}
                                           INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINITIONS}")
  add_dependencies(${name} ${package}_build)
endfunction()
