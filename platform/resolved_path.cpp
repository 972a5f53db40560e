/*
 * Finds where a path leads, through an open handle on Windows and realpath elsewhere, and hands
 * the path back unchanged on failure.
 */
#include "platform/resolved_path.h"

#include <cstdlib>
#include <memory>

#ifdef _WIN32
#include "platform/win32_path.h"
#include "platform/win32_windows.h"
#endif

namespace kav {

#ifdef _WIN32

std::string ResolvedPath(const std::string& path) {
  // Opened without FILE_FLAG_OPEN_REPARSE_POINT, the handle is the file the
  // links lead to; its final name is where it is.
  HANDLE h = ::CreateFileW(WideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return path;
  std::wstring final(MAX_PATH, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  // A name that fits gives its length without the terminating null, hence less than the size;
  // otherwise the count is the size needed, null included.
  if (n >= final.size()) {
    final.resize(n);
    n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  }
  ::CloseHandle(h);
  // The retry may fall short as well if the name grew in between.
  if (n == 0 || n >= final.size()) return path;
  final.resize(n);
  // "\\?\C:\x" is "C:\x", "\\?\UNC\server\share" is "\\server\share".
  if (final.starts_with(L"\\\\?\\UNC\\")) {
    final = L"\\\\" + final.substr(8);
  } else if (final.starts_with(L"\\\\?\\")) {
    final = final.substr(4);
  }
  return Utf8FromWide(final);
}

#else

std::string ResolvedPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so free must release it.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

#endif

}  // namespace kav
