// Counting characters of UTF-8 text: a character is a lead byte and the
// continuation bytes after it. Invalid text is counted byte by byte the same
// way, so nothing is ever cut inside a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kav {

inline bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

inline std::size_t CharacterCount(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += !IsContinuationByte(c);
  return n;
}

// The first `count` characters of `text`.
inline std::string FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsContinuationByte(text[i]) && seen++ == count) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

}  // namespace kav
