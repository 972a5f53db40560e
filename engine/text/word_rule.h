// Which characters make up a word for "whole word": the window's 62 ASCII
// letters and digits, or (the command line's) every Unicode letter and
// digit and the underscore, decoded from UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/utf8_char.h"

namespace kav {

enum class WordRule {
  kAscii,    // A-Z, a-z, 0-9
  kUnicode,  // letters and decimal digits of Unicode, and '_'; bytes that are no UTF-8 are none
};

// Whether the code point is a letter (general category L) or a decimal digit (Nd).
bool IsUnicodeLetterOrDigit(std::uint32_t code);

inline bool IsAsciiWordByte(unsigned char c) {
  unsigned char lower = c | 0x20;
  return (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'z');
}

// Whether a word character starts at text[at].
inline bool WordStartsAt(WordRule rule, std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (rule == WordRule::kAscii) return IsAsciiWordByte(c);
  if (c < 0x80) return IsAsciiWordByte(c) || c == '_';
  std::size_t length = 0;
  const std::int32_t code = DecodeUtf8(text, at, &length);
  return code >= 0 && IsUnicodeLetterOrDigit(static_cast<std::uint32_t>(code));
}

// Whether the character that ends right before text[end] (end > 0) is a
// word character. A UTF-8 sequence counts only when it ends exactly there.
bool WordEndsBefore(WordRule rule, std::string_view text, std::size_t end);

}  // namespace kav
