#include "platform/glob_match.h"

#include <cstdint>

#include "platform/utf8_char.h"

namespace kav {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Reads the class at glob[p] ('['): its end as GlobClassEnd, and in
// *matched whether it takes the character `c`.
std::size_t ScanClass(std::string_view glob, std::size_t p, std::uint32_t c, bool* matched) {
  std::size_t i = p + 1;
  bool negated = false;
  if (i < glob.size() && (glob[i] == '!' || glob[i] == '^')) {
    negated = true;
    ++i;
  }
  bool in = false;
  bool first = true;  // a ']' right after the opening is a member
  while (i < glob.size() && (glob[i] != ']' || first)) {
    first = false;
    if (glob[i] == '\\' && i + 1 < glob.size()) ++i;
    std::size_t n = Utf8Length(glob, i);
    const std::uint32_t low = Utf8Code(glob, i, n);
    i += n;
    std::uint32_t high = low;
    if (i + 1 < glob.size() && glob[i] == '-' && glob[i + 1] != ']') {
      ++i;
      if (glob[i] == '\\' && i + 1 < glob.size()) ++i;
      n = Utf8Length(glob, i);
      high = Utf8Code(glob, i, n);
      i += n;
    }
    if (low <= c && c <= high) in = true;
  }
  if (i >= glob.size()) return npos;
  *matched = in != negated;
  return i + 1;
}

unsigned char FoldAscii(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

// One item of the glob at *p (not a '*') against the character at *i;
// advances both past what matched.
bool ItemMatches(std::string_view glob, std::size_t* p, std::size_t glob_end, std::string_view text,
                 std::size_t* i, GlobDialect dialect) {
  const char c = glob[*p];
  if (c == '?') {
    *i += Utf8Length(text, *i);
    ++*p;
    return true;
  }
  if (dialect == GlobDialect::kName) {
    if (FoldAscii(c) != FoldAscii(text[*i])) return false;
    ++*p;
    ++*i;
    return true;
  }
  if (c == '[') {
    const std::size_t n = Utf8Length(text, *i);
    bool in = false;
    const std::size_t end = ScanClass(glob, *p, Utf8Code(text, *i, n), &in);
    if (end != npos) {
      if (!in) return false;
      *p = end;
      *i += n;
      return true;
    }
    // Not closed: a plain '['.
  }
  std::size_t q = *p;
  if (c == '\\' && q + 1 < glob_end) ++q;
  if (glob[q] != text[*i]) return false;
  *p = q + 1;
  ++*i;
  return true;
}

// glob[gb, ge) against text[tb, te), neither holding a separator: the
// classic two pointers, going back to the last star only. The items
// between two stars each take a set length at a given place, so the first
// place where they fit is as good as any later one.
bool ComponentMatches(std::string_view glob, std::size_t gb, std::size_t ge, std::string_view text,
                      std::size_t tb, std::size_t te, GlobDialect dialect) {
  std::size_t p = gb, i = tb;
  std::size_t star = npos, mark = 0;
  while (i < te) {
    if (p < ge && glob[p] == '*') {
      while (p < ge && glob[p] == '*') ++p;
      star = p;
      mark = i;
      continue;
    }
    if (p < ge && ItemMatches(glob, &p, ge, text, &i, dialect)) continue;
    if (star == npos) return false;
    mark += Utf8Length(text, mark);
    p = star;
    i = mark;
  }
  while (p < ge && glob[p] == '*') ++p;
  return p == ge;
}

// Where the glob's component that starts at p ends, and in *separator the
// length of what ends it: '/' or a quoted "\/", 0 at the glob's end. A
// class is read whole, whatever it holds.
std::size_t ComponentEnd(std::string_view glob, std::size_t p, std::size_t* separator) {
  while (p < glob.size()) {
    const char c = glob[p];
    if (c == '/') {
      *separator = 1;
      return p;
    }
    if (c == '\\' && p + 1 < glob.size()) {
      if (glob[p + 1] == '/') {
        *separator = 2;
        return p;
      }
      p += 2;
      continue;
    }
    if (c == '[') {
      const std::size_t end = GlobClassEnd(glob, p);
      if (end != npos) {
        p = end;
        continue;
      }
    }
    ++p;
  }
  *separator = 0;
  return p;
}

// "**" alone in its component (and not before a quoted "\/").
bool IsDoubleStar(std::string_view glob, std::size_t begin, std::size_t end) {
  return end - begin == 2 && glob[begin] == '*' && glob[begin + 1] == '*' && (end == glob.size() || glob[end] == '/');
}

// The same two pointers one level up: components for characters, "**"
// for the star. Each pair of components is compared at most once per
// place of the last "**", so the whole stays within text x glob.
bool PathMatches(std::string_view glob, std::string_view text) {
  auto text_end = [&](std::size_t t) {
    const std::size_t slash = text.find('/', t);
    return slash == npos ? text.size() : slash;
  };
  auto text_next = [&](std::size_t t) {
    const std::size_t end = text_end(t);
    return end == text.size() ? npos : end + 1;
  };
  std::size_t g = 0, t = 0;  // the components at hand; npos past the last
  std::size_t star_g = npos, star_t = 0;
  while (t != npos) {
    if (g != npos) {
      std::size_t separator = 0;
      const std::size_t ge = ComponentEnd(glob, g, &separator);
      if (IsDoubleStar(glob, g, ge)) {
        if (separator == 0) return true;  // a last "**" takes all that is left, one component or more
        g = ge + separator;
        star_g = g;
        star_t = t;
        continue;
      }
      const std::size_t te = text_end(t);
      if (ComponentMatches(glob, g, ge, text, t, te, GlobDialect::kPath)) {
        g = separator == 0 ? npos : ge + separator;
        t = te == text.size() ? npos : te + 1;
        continue;
      }
    }
    if (star_g == npos) return false;
    star_t = text_next(star_t);
    g = star_g;
    t = star_t;
  }
  // The text is used up: what is left of the glob must be "**" that take
  // none; the last one needs one component, except when it is the whole glob.
  while (g != npos) {
    std::size_t separator = 0;
    const std::size_t ge = ComponentEnd(glob, g, &separator);
    if (!IsDoubleStar(glob, g, ge) || (separator == 0 && g != 0)) return false;
    g = separator == 0 ? npos : ge + separator;
  }
  return true;
}

}  // namespace

std::size_t GlobClassEnd(std::string_view glob, std::size_t p) {
  bool matched = false;
  return ScanClass(glob, p, 0, &matched);
}

bool MatchesGlob(std::string_view glob, std::string_view text, GlobDialect dialect) {
  if (dialect == GlobDialect::kName) return ComponentMatches(glob, 0, glob.size(), text, 0, text.size(), dialect);
  return PathMatches(glob, text);
}

}  // namespace kav
