/*
 * Converts text between the ANSI code page and UTF-8 by way of UTF-16, with one call to learn the
 * size and a second to fill the buffer.
 */
#include "platform/code_page.h"
#include "platform/win32_path.h"
#include "platform/win32_windows.h"

namespace kav {

std::string Utf8FromCodePage(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int n = static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, wide.data(), units);
  return Utf8FromWide(wide);
}

bool CodePageFromUtf8(std::string_view text, std::string* bytes) {
  bytes->clear();
  if (!IsValidUtf8(text)) return false;
  if (text.empty()) return true;
  const std::wstring wide = WideFromUtf8(text);
  const int units = static_cast<int>(wide.size());
  // A code page of UTF-8 takes no flags and has every character.
  const bool utf8 = GetACP() == CP_UTF8;
  // Without this flag a missing character could turn into a lookalike without being reported as
  // defaulted.
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  // The call fails for UTF-8 unless this pointer is null.
  BOOL* used_default = utf8 ? nullptr : &defaulted;
  const int n = WideCharToMultiByte(CP_ACP, flags, wide.data(), units, nullptr, 0, nullptr, used_default);
  // A loss seen while sizing ends here, with bytes still empty.
  if (n <= 0 || defaulted) return false;
  bytes->resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_ACP, flags, wide.data(), units, bytes->data(), n, nullptr, used_default);
  return !defaulted;
}

}  // namespace kav
