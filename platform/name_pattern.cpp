#include <string_view>

#include "platform/env.h"

namespace kav {
namespace {

unsigned char FoldAscii(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length of the character starting at name[i]: a UTF-8 lead byte takes its
// continuation bytes along, so that '?' stands for one character, not one byte.
std::size_t CharLength(std::string_view name, std::size_t i) {
  std::size_t n = i + 1;
  if (static_cast<unsigned char>(name[i]) >= 0xC0) {
    while (n < name.size() && n - i < 4 && IsContinuationByte(name[n])) ++n;
  }
  return n - i;
}

}  // namespace

// Greedy matching with a single backtrack point at the last '*': a later star
// supersedes an earlier one, so the cost stays at most name x pattern, never
// exponential in the number of stars.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
  for (char c : pattern) {
    if (IsPathSeparator(c)) return false;
  }
  if (pattern == "*.*") return true;

  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t n = 0, p = 0;
  std::size_t star = kNone, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += CharLength(name, n);
    } else if (p < pattern.size() && FoldAscii(pattern[p]) == FoldAscii(name[n])) {
      ++p;
      ++n;
    } else if (star != kNone) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace kav
