#include <cstdint>

#include "platform/code_page.h"
#include "platform/utf8_char.h"

namespace kav {

namespace {

// Windows-1252 from 0x80 to 0x9F; from 0xA0 on it is Latin-1. The bytes it
// leaves out stand for the C1 controls of their number.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::string Utf8FromCodePage(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    AppendUtf8(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b, &text);
  }
  return text;
}

bool CodePageFromUtf8(std::string_view text, std::string* bytes) {
  if (!IsValidUtf8(text)) return false;
  bytes->clear();
  bytes->reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8Length(text, i);
    const std::uint32_t code = Utf8Code(text, i, n);
    i += n;
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
      bytes->push_back(static_cast<char>(code));
      continue;
    }
    std::size_t k = 0;
    while (k < 32 && kHigh[k] != code) ++k;
    if (k == 32) return false;
    bytes->push_back(static_cast<char>(0x80 + k));
  }
  return true;
}

}  // namespace kav
