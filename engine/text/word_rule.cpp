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

bool WordEndsBefore(WordRule rule, std::string_view text, std::size_t end) {
  const auto last = static_cast<unsigned char>(text[end - 1]);
  if (rule == WordRule::kAscii || last < 0x80) return WordStartsAt(rule, text, end - 1);
  // Back over at most three continuation bytes to the sequence's lead.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t length = 0;
  const std::int32_t code = DecodeUtf8(text.substr(0, end), start, &length);
  if (code < 0) return false;
  // A lead whose sequence ends earlier leaves the last bytes strays.
  return length == end - start && IsUnicodeLetterOrDigit(static_cast<std::uint32_t>(code));
}

}  // namespace kav
