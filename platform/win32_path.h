// Text conversion and path forms of the Win32 Env: UTF-8 at the interface,
// UTF-16 for the system.
#pragma once

#include <string>
#include <string_view>

namespace kav {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The full wide path of a directory as given to OpenDirectory: "" and a lone
// separator are the root of the current drive, "C:" is the root of drive C
// (not its current directory), relative paths are resolved now, so that a
// later change of the current directory cannot move them.
std::wstring DirectoryPathForOpen(const std::string& path);

}  // namespace kav
