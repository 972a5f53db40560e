// <windows.h> without the macros that would rename Env's methods of the
// same names (GetCurrentDirectory would become GetCurrentDirectoryW).
#pragma once

#include <windows.h>

#undef GetCurrentDirectory
#undef SetCurrentDirectory
#undef CreateDirectory
