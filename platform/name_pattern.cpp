/*
 * Refuses window name patterns that hold a path separator and hands the rest to the shared glob
 * matcher.
 */
#include <string_view>

#include "platform/env.h"
#include "platform/glob_match.h"

namespace kav {

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  for (char c : pattern) {
    if (IsPathSeparator(c)) return false;
  }
  // Takes names without a dot too, such as "Makefile", which the matcher would reject.
  if (pattern == "*.*") return true;
  return MatchesGlob(pattern, name, GlobDialect::kName);
}

}  // namespace kav
