// One character of UTF-8 text: a lead byte and the continuation bytes its
// form promises. Bytes that make no whole sequence are taken one by one, so
// nothing is ever cut inside a character and invalid text still advances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kav {

inline bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code point of the UTF-8 character at text[i] (i < text.size()), its
// length going to *length; or -1, *length then 1, where none starts there: a
// continuation or stray byte, a cut or overlong sequence, a surrogate, or a
// value beyond U+10FFFF.
inline std::int32_t DecodeUtf8(std::string_view text, std::size_t i, std::size_t* length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  *length = 1;
  if (b < 0x80) return b;
  std::size_t n;
  std::uint32_t least;
  if ((b & 0xE0) == 0xC0) n = 2, least = 0x80;
  else if ((b & 0xF0) == 0xE0) n = 3, least = 0x800;
  else if ((b & 0xF8) == 0xF0) n = 4, least = 0x10000;
  else return -1;
  if (text.size() - i < n) return -1;
  std::uint32_t code = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if (!IsContinuationByte(text[i + k])) return -1;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  *length = n;
  return static_cast<std::int32_t>(code);
}

// The length of the character at text[i] (i < text.size()), by its form
// alone: what a glob steps by, even over text that is not strictly UTF-8.
inline std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  const std::size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 1;
  if (i + n > text.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if (!IsContinuationByte(text[i + k])) return 1;
  }
  return n;
}

// The code point of the `n` bytes at text[i] that Utf8Length measured; a
// lone byte stands for itself.
inline std::uint32_t Utf8Code(std::string_view text, std::size_t i, std::size_t n) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (n == 1) return b;
  std::uint32_t code = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return code;
}

// Appends the code point `code` (at most U+10FFFF) as UTF-8.
inline void AppendUtf8(std::uint32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
    return;
  }
  const int n = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  out->push_back(static_cast<char>((0xF00 >> n) | (code >> (6 * (n - 1)))));
  for (int k = n - 2; k >= 0; --k) out->push_back(static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F)));
}

}  // namespace kav
