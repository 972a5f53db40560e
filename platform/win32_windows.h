// <windows.h> without the macros that would rename Env's methods of the
// same names (GetCurrentDirectory becomes GetCurrentDirectoryW).
#pragma once

#include <windows.h>

#undef GetCurrentDirectory
#undef SetCurrentDirectory
