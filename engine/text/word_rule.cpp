#include "engine/text/word_rule.h"

#include <utf8proc.h>

namespace kav {

// The categories as utf8proc has them from the Unicode character database.
bool IsUnicodeLetterOrDigit(std::uint32_t code) {
  if (code < 0x80) {
    return IsAsciiWordByte(static_cast<unsigned char>(code));
  }
  if (code > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(code))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

std::int32_t DecodeAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(at);
  std::size_t n;
  std::uint32_t least;
  if (b < 0x80) return b;
  if ((b & 0xE0) == 0xC0) n = 2, least = 0x80;
  else if ((b & 0xF0) == 0xE0) n = 3, least = 0x800;
  else if ((b & 0xF8) == 0xF0) n = 4, least = 0x10000;
  else return -1;
  if (text.size() - at < n) return -1;
  std::uint32_t code = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return -1;
    code = (code << 6) | (byte(at + k) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  return static_cast<std::int32_t>(code);
}

bool WordEndsBefore(WordRule rule, std::string_view text, std::size_t end) {
  const auto last = static_cast<unsigned char>(text[end - 1]);
  if (rule == WordRule::kAscii || last < 0x80) return WordStartsAt(rule, text, end - 1);
  // Back over at most three continuation bytes to the sequence's lead.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const std::int32_t code = DecodeAt(text.substr(0, end), start);
  if (code < 0) return false;
  // A lead whose sequence ends earlier leaves the last bytes strays.
  const std::size_t length = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  return length == end - start && IsUnicodeLetterOrDigit(static_cast<std::uint32_t>(code));
}

}  // namespace kav
