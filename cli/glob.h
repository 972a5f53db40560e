// Globs as git's ignore files and rg's -g write them: '*' and '?' within
// one path component, '[...]' classes ('!' or '^' negates, ranges),
// '\' quotes, and "**" as a whole component for any number of them.
#pragma once

#include <string>
#include <string_view>

namespace kav::cli {

// Whether `text` (a '/'-separated path, or a bare name) matches `glob`.
bool GlobMatches(std::string_view glob, std::string_view text);

// Why a -g glob is not one ("" when it is): a '[' that no ']' closes.
std::string GlobFault(std::string_view glob);

// One line of an ignore file or one -g glob, taken apart.
struct GlobRule {
  std::string glob;       // without '!', the trailing '/' and a leading '/'
  bool negated = false;   // "!glob": takes back what an earlier rule said
  bool dir_only = false;  // "glob/": directories only
  bool anchored = false;  // held a '/' before its end: matched against the path, else the name
  // Matches a name at every depth when it is no more than a literal or
  // '*' and a literal suffix: tested without the matcher.
  enum class Kind { kGeneral, kLiteral, kSuffix } kind = Kind::kGeneral;
  std::string literal;

  // Parses `line`; false for a line that holds no rule (blank, a comment)
  // when `ignore_file`, whose lines also lose unquoted trailing blanks.
  static bool Parse(std::string_view line, bool ignore_file, GlobRule* rule);

  // `path`: the entry's path relative to the rule's base directory; `name`
  // its last component.
  bool Matches(std::string_view path, std::string_view name, bool is_dir) const;
};

}  // namespace kav::cli
