// Glob matching, one matcher for the command line's globs and ignore files
// and for the window's name pattern. Its time is at most the text's length
// times the glob's, whatever the stars: a '*' that must take more goes
// back to the last star only, and "**" to the last "**" only.
#pragma once

#include <cstddef>
#include <string_view>

namespace kav {

enum class GlobDialect {
  // Git's ignore files and rg's -g: '/' parts the text into components that
  // '*', '?' and classes never cross; "**" as a whole component stands for
  // any number of components (at the end, one or more); '[...]' classes
  // ('!' or '^' negates, ranges, a class not closed is a plain '['); '\'
  // quotes; case counts.
  kPath,
  // A bare name as the window's pattern takes it: '*' any run, '?' one
  // character, ASCII letters without regard to case, every other byte itself.
  kName,
};

// Whether all of `text` matches `glob`. '?' and classes take one UTF-8
// character (or one byte of invalid text).
bool MatchesGlob(std::string_view glob, std::string_view text, GlobDialect dialect);

// Where the class that opens at glob[p] ('[') ends, just past its ']';
// npos when it is not closed.
std::size_t GlobClassEnd(std::string_view glob, std::size_t p);

}  // namespace kav
