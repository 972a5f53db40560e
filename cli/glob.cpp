/*
 * Parses and matches glob rules. Parse strips a line down to the bare glob, keeps what it removed
 * as flags and picks a kind; Matches then settles literals and plain suffixes by comparing names
 * and leaves the rest to the platform's matcher.
 */
#include "cli/glob.h"

#include "platform/glob_match.h"

namespace kav::cli {
namespace {

// A backslash counts too: quoted text is not its own literal and needs the matcher.
bool HasWildcard(std::string_view s) { return s.find_first_of("*?[\\") != std::string_view::npos; }

}  // namespace

bool GlobMatches(std::string_view glob, std::string_view text) {
  return MatchesGlob(glob, text, GlobDialect::kPath);
}

std::string GlobFault(std::string_view glob) {
  for (std::size_t p = 0; p < glob.size(); ++p) {
    if (glob[p] == '\\') {
      // The quoted character is passed over, so "\[" opens no class.
      ++p;
    } else if (glob[p] == '[') {
      const std::size_t end = GlobClassEnd(glob, p);
      if (end == std::string_view::npos) return "unclosed character class; missing ']'";
      p = end - 1;
    }
  }
  return {};
}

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
  // Tested after the trailing '/' is gone and before the leading one goes: "/a" is anchored, "a/"
  // is not.
  rule->anchored = line.find('/') != std::string_view::npos;
  if (line.starts_with('/')) line.remove_prefix(1);
  rule->glob = std::string(line);
  if (line.empty()) return false;
  if (!rule->anchored) {
    if (!HasWildcard(line)) {
      rule->kind = Kind::kLiteral;
      rule->literal = rule->glob;
    } else if (line.front() == '*' && !HasWildcard(line.substr(1))) {
      // "*.o" keeps ".o"; a lone "*" keeps an empty literal, which ends any name.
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
  // An unanchored rule sees only the last component, so it holds at every depth.
  return GlobMatches(glob, anchored ? path : name);
}

}  // namespace kav::cli
