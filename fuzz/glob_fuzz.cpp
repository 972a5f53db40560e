// Any bytes as a glob and a text (split at the first NUL): the matcher ends
// in time bounded by their product and agrees with a plain recursive
// reading of the same rules, memoized so that it ends too.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/glob_match.h"
#include "platform/utf8_char.h"

namespace {

using kav::GlobDialect;

constexpr std::size_t npos = std::string_view::npos;

// The class at g[p] against code `c`: end past it (npos when not closed).
std::size_t Class(std::string_view g, std::size_t p, std::uint32_t c, bool* in) {
  std::size_t i = p + 1;
  bool negated = false;
  if (i < g.size() && (g[i] == '!' || g[i] == '^')) {
    negated = true;
    ++i;
  }
  bool matched = false;
  for (bool first = true; i < g.size() && (g[i] != ']' || first); first = false) {
    if (g[i] == '\\' && i + 1 < g.size()) ++i;
    std::size_t n = kav::Utf8Length(g, i);
    const std::uint32_t low = kav::Utf8Code(g, i, n);
    i += n;
    std::uint32_t high = low;
    if (i + 1 < g.size() && g[i] == '-' && g[i + 1] != ']') {
      ++i;
      if (g[i] == '\\' && i + 1 < g.size()) ++i;
      n = kav::Utf8Length(g, i);
      high = kav::Utf8Code(g, i, n);
      i += n;
    }
    if (low <= c && c <= high) matched = true;
  }
  if (i >= g.size()) return npos;
  *in = matched != negated;
  return i + 1;
}

unsigned char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 32) : u;
}

// The rules read one position pair at a time, each answer kept.
struct Reference {
  std::string_view g, t;
  GlobDialect dialect;
  std::vector<std::int8_t> memo;  // -1 unknown

  bool Match(std::size_t p, std::size_t i) {
    std::int8_t& known = memo[p * (t.size() + 1) + i];
    if (known < 0) known = Compute(p, i) ? 1 : 0;
    return known == 1;
  }

  bool Compute(std::size_t p, std::size_t i) {
    const bool path = dialect == GlobDialect::kPath;
    if (p == g.size()) return i == t.size();
    const char c = g[p];
    if (c == '*') {
      if (path && p + 1 < g.size() && g[p + 1] == '*' && (p == 0 || g[p - 1] == '/') &&
          (p + 2 == g.size() || g[p + 2] == '/')) {
        if (p + 2 == g.size()) return true;
        if (Match(p + 3, i)) return true;
        const std::size_t slash = t.find('/', i);
        return slash != npos && Match(p, slash + 1);
      }
      if (Match(p + 1, i)) return true;
      if (i == t.size() || (path && t[i] == '/')) return false;
      return Match(p, i + kav::Utf8Length(t, i));
    }
    if (i == t.size()) return false;
    if (c == '?') return !(path && t[i] == '/') && Match(p + 1, i + kav::Utf8Length(t, i));
    if (!path) return Fold(c) == Fold(t[i]) && Match(p + 1, i + 1);
    if (c == '[') {
      if (t[i] == '/') return false;
      const std::size_t n = kav::Utf8Length(t, i);
      bool in = false;
      const std::size_t end = Class(g, p, kav::Utf8Code(t, i, n), &in);
      if (end != npos) return in && Match(end, i + n);
    }
    std::size_t q = p;
    if (c == '\\' && p + 1 < g.size()) q = p + 1;
    return g[q] == t[i] && Match(q + 1, i + 1);
  }
};

bool ReferenceMatches(std::string_view g, std::string_view t, GlobDialect dialect) {
  Reference r{g, t, dialect, std::vector<std::int8_t>((g.size() + 1) * (t.size() + 1), -1)};
  return r.Match(0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = bytes.find('\0');
  if (nul == npos) return 0;
  const std::string_view glob = bytes.substr(0, nul);
  const std::string_view text = bytes.substr(nul + 1);
  if (glob.size() > 512 || text.size() > 512) return 0;  // the reference's table stays small
  for (const GlobDialect dialect : {GlobDialect::kPath, GlobDialect::kName}) {
    if (kav::MatchesGlob(glob, text, dialect) != ReferenceMatches(glob, text, dialect)) __builtin_trap();
  }
  return 0;
}
