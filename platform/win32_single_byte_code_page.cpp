/*
 * Builds the 256-entry table of a named code page by having Windows decode each byte alone. The
 * name is first reduced to a number; unknown names and pages with longer characters are refused
 * before the table is written.
 */
#include <cstdlib>

#include "platform/single_byte_code_page.h"
#include "platform/win32_windows.h"

namespace kav {

namespace {

// The code page number a name gives: "windows-N", "cpN", "ibmN", "N",
// "iso-8859-N"; 0 for none.
UINT CodePageNumber(std::string name) {
  for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  auto number = [](std::string_view digits) -> UINT {
    // Five digits at most keep the value to 99999, so the conversion cannot overflow.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      return 0;
    return static_cast<UINT>(std::strtoul(std::string(digits).c_str(), nullptr, 10));
  };
  const std::string_view n(name);
  for (std::string_view prefix : {"windows-", "cp", "ibm"}) {
    if (n.starts_with(prefix)) return number(n.substr(prefix.size()));
  }
  if (n.starts_with("iso-8859-")) {
    const UINT part = number(n.substr(9));
    // "iso-8859-15" gives 28590 + 15 = 28605.
    return part >= 1 && part <= 15 ? 28590 + part : 0;
  }
  if (n == "koi8-r") return 20866;
  if (n == "koi8-u") return 21866;
  if (n == "macintosh") return 10000;
  return number(n);
}

}  // namespace

bool LoadSystemCodePage(std::string_view name, SingleByteCodePage::SystemTable* table) {
  const UINT cp = CodePageNumber(std::string(name));
  CPINFO info;
  if (cp == 0 || cp == CP_UTF8 || cp == 1200 || cp == 1201 || !GetCPInfo(cp, &info) || info.MaxCharSize != 1)
    return false;
  for (int b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    wchar_t out[2];
    // A byte the page rejects makes the call return 0, and its entry becomes -1.
    const int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
    (*table)[b] = n == 1 ? static_cast<std::int32_t>(out[0]) : -1;
  }
  return true;
}

std::string LegacyCodePageName() {
  const UINT cp = GetACP();
  // Code page 1252 gives "windows-1252", which CodePageNumber reads back as 1252.
  return cp == CP_UTF8 ? std::string() : "windows-" + std::to_string(cp);
}

}  // namespace kav
