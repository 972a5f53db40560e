// The legacy 8-bit code page of text that is not UTF-8: on Windows the
// system's ANSI code page, elsewhere Windows-1252, the one such files most
// likely come from. Text inside the program is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kav {

// Whether `bytes` are well-formed UTF-8 (no overlong form, no surrogate,
// nothing beyond U+10FFFF, no cut sequence).
bool IsValidUtf8(std::string_view bytes);

// `bytes` in the code page as UTF-8. Every byte of Windows-1252 stands for
// a character (the five it leaves out for the C1 controls of the same
// number), so that writing the text back gives the same bytes.
std::string Utf8FromCodePage(std::string_view bytes);

// `text` (UTF-8) in the code page; false when some character has no byte
// there (*bytes is then unspecified).
bool CodePageFromUtf8(std::string_view text, std::string* bytes);

}  // namespace kav
