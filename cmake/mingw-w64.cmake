# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# (RE2, for kav-cli -E, is built from Debian's source package: regex/.)
# The engine, the platform layer, kav-cli and their tests are built as static
# executables, so they run under Wine or on Windows without further DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KAV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KAV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KAV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KAV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Tests found by running them, under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
