// Counting characters of UTF-8 text: a character is a lead byte and the
// continuation bytes after it. Invalid text is counted byte by byte the same
// way, so nothing is ever cut inside a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/utf8_char.h"

namespace kav {

inline std::size_t CharacterCount(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += !IsContinuationByte(c);
  return n;
}

// The UTF-8 byte order mark. Git passes over one at the start of an ignore
// file; so does kav-cli there, and both programs at the start of a pairs file.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

inline std::string_view WithoutBom(std::string_view bytes) {
  return bytes.starts_with(kUtf8Bom) ? bytes.substr(kUtf8Bom.size()) : bytes;
}

// The first `count` characters of `text`.
inline std::string FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsContinuationByte(text[i]) && seen++ == count) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

// `text` as an error message shows it: its first 80 characters, and "…"
// when there were more.
inline std::string ShownInMessage(std::string_view text) {
  constexpr std::size_t kShown = 80;
  if (CharacterCount(text) <= kShown) return std::string(text);
  return FirstCharacters(text, kShown) + "\xE2\x80\xA6";  // "…"
}

}  // namespace kav
