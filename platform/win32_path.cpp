/*
 * Converts text between UTF-8 and UTF-16 with two system calls each, one for the length and one
 * for the text. A directory path is widened, spelled as a root where one is meant, then made
 * absolute.
 */
#include "platform/win32_path.h"

#include "platform/win32_windows.h"

#include "platform/env.h"

namespace kav {

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n, nullptr,
                        nullptr);
  return utf8;
}

std::wstring DirectoryPathForOpen(const std::string& path) {
  std::wstring wide = WideFromUtf8(path);
  // One UTF-16 unit comes only from a non-empty path, so path[0] exists here.
  if (wide.empty() || (wide.size() == 1 && IsPathSeparator(path[0]))) {
    wide = L"\\";
  } else if (wide.size() == 2 && wide[1] == L':') {
    wide += L'\\';
  }
  DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;  // the open reports what is wrong with it
  std::wstring full(size, L'\0');
  // On success this count leaves out the terminating null that size includes, so got >= size means
  // the path outgrew the buffer, as after a change of current directory between the calls.
  const DWORD got = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return wide;
  full.resize(got);
  // A trailing separator only where it names a root ("C:\").
  if (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return full;
}

}  // namespace kav
