#include "cli/glob.h"

#include <cstdint>

namespace kav::cli {
namespace {

// The character at text[i]: a whole UTF-8 sequence, else one byte.
std::size_t CharLength(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 1;
  if (i + n > text.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

std::uint32_t CodeAt(std::string_view text, std::size_t i, std::size_t n) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (n == 1) return b;
  std::uint32_t code = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return code;
}

// Matches the class at glob[p] ('[' there) against the character `c`; sets
// *end past the class. False with *end == p when the class is not closed:
// the '[' is then an ordinary character.
bool ClassMatches(std::string_view glob, std::size_t p, std::uint32_t c, std::size_t* end) {
  std::size_t i = p + 1;
  bool negated = false;
  if (i < glob.size() && (glob[i] == '!' || glob[i] == '^')) {
    negated = true;
    ++i;
  }
  bool matched = false;
  bool first = true;
  while (i < glob.size() && (glob[i] != ']' || first)) {
    first = false;
    if (glob[i] == '\\' && i + 1 < glob.size()) ++i;
    std::size_t n = CharLength(glob, i);
    std::uint32_t low = CodeAt(glob, i, n);
    i += n;
    std::uint32_t high = low;
    if (i + 1 < glob.size() && glob[i] == '-' && glob[i + 1] != ']') {
      ++i;
      if (glob[i] == '\\' && i + 1 < glob.size()) ++i;
      n = CharLength(glob, i);
      high = CodeAt(glob, i, n);
      i += n;
    }
    if (low <= c && c <= high) matched = true;
  }
  if (i >= glob.size()) {
    *end = p;
    return false;
  }
  *end = i + 1;
  return matched != negated;
}

bool Match(std::string_view g, std::size_t p, std::string_view t, std::size_t i) {
  while (p < g.size()) {
    const char c = g[p];
    if (c == '*') {
      const bool double_star = p + 1 < g.size() && g[p + 1] == '*' && (p == 0 || g[p - 1] == '/') &&
                               (p + 2 == g.size() || g[p + 2] == '/');
      if (double_star) {
        if (p + 2 == g.size()) return true;  // "/**": everything inside
        // "**/": none or more whole components.
        for (std::size_t at = i;;) {
          if (Match(g, p + 3, t, at)) return true;
          const std::size_t slash = t.find('/', at);
          if (slash == std::string_view::npos) return false;
          at = slash + 1;
        }
      }
      while (p < g.size() && g[p] == '*') ++p;
      if (p == g.size()) return t.find('/', i) == std::string_view::npos;
      for (std::size_t at = i;; at += CharLength(t, at)) {
        if (Match(g, p, t, at)) return true;
        if (at == t.size() || t[at] == '/') return false;
      }
    }
    if (i == t.size()) return false;
    if (c == '?') {
      if (t[i] == '/') return false;
      i += CharLength(t, i);
      ++p;
      continue;
    }
    if (c == '[') {
      if (t[i] == '/') return false;
      const std::size_t n = CharLength(t, i);
      std::size_t end = p;
      const bool in = ClassMatches(g, p, CodeAt(t, i, n), &end);
      if (end != p) {
        if (!in) return false;
        p = end;
        i += n;
        continue;
      }
      // Not closed: an ordinary '['.
    }
    std::size_t q = p;
    if (c == '\\' && p + 1 < g.size()) q = p + 1;
    if (g[q] != t[i]) return false;
    p = q + 1;
    ++i;
  }
  return i == t.size();
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?[\\") != std::string_view::npos; }

}  // namespace

bool GlobMatches(std::string_view glob, std::string_view text) { return Match(glob, 0, text, 0); }

bool GlobRule::Parse(std::string_view line, bool ignore_file, GlobRule* rule) {
  *rule = GlobRule();
  if (ignore_file) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return false;
    // Trailing blanks go unless quoted with a backslash.
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == ' ' && !(end > 1 && line[end - 2] == '\\')) --end;
    line = line.substr(0, end);
    if (line.empty()) return false;
  }
  if (!line.empty() && line.front() == '!') {
    rule->negated = true;
    line.remove_prefix(1);
  } else if (line.starts_with("\\!") || line.starts_with("\\#")) {
    line.remove_prefix(1);
  }
  if (line.size() > 1 && line.back() == '/') {
    rule->dir_only = true;
    line.remove_suffix(1);
  }
  rule->anchored = line.find('/') != std::string_view::npos;
  if (line.starts_with('/')) line.remove_prefix(1);
  rule->glob = std::string(line);
  if (line.empty()) return false;
  if (!rule->anchored) {
    if (!HasWildcard(line)) {
      rule->kind = Kind::kLiteral;
      rule->literal = rule->glob;
    } else if (line.front() == '*' && !HasWildcard(line.substr(1))) {
      rule->kind = Kind::kSuffix;
      rule->literal = rule->glob.substr(1);
    }
  }
  return true;
}

bool GlobRule::Matches(std::string_view path, std::string_view name, bool is_dir) const {
  if (dir_only && !is_dir) return false;
  switch (kind) {
    case Kind::kLiteral:
      return name == literal;
    case Kind::kSuffix:
      return name.size() >= literal.size() && name.ends_with(literal);
    case Kind::kGeneral:
      break;
  }
  return GlobMatches(glob, anchored ? path : name);
}

}  // namespace kav::cli
