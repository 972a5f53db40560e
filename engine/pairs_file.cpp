/*
 * Converts pair text between file bytes and editor text, one pass each way.
 */
#include "engine/pairs_file.h"

namespace kav {

std::string PairsTextFromFile(std::string_view bytes) {
  // Without a NUL, find gives npos and substr keeps everything.
  bytes = bytes.substr(0, bytes.find('\0'));
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r') {
      text.push_back('\n');
      // Skips the pair's LF: CR CR LF gives two breaks, not three.
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      text.push_back(c);
    }
  }
  return text;
}

std::string PairsFileFromText(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // Text must hold bare LFs; CR LF would become CR CR LF.
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return bytes;
}

}  // namespace kav
