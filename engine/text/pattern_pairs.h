// Pairs whose search texts are patterns rather than literal texts (kav-cli
// -E). The front end supplies the matcher; the engine only asks it for
// matches and their replacements, so it links no pattern library itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

class PatternPairs {
 public:
  virtual ~PatternPairs() = default;

  virtual std::size_t PairCount() const = 0;

  // The leftmost match of pair j in `line` starting at or after `from`,
  // the whole line being its context (so '^' holds only at 0). On success
  // (*groups)[0] is the match and the other entries the groups the
  // replacement needs, each a view into `line` (empty and null when the
  // group took no part).
  virtual bool Find(std::size_t j, std::string_view line, std::size_t from,
                    std::vector<std::string_view>* groups) const = 0;

  // Whether every match of pair j starts where a character of the line
  // starts (or at a byte that begins no character); false for a pattern
  // that can match lone bytes.
  virtual bool StartsOnCharacters(std::size_t j) const = 0;

  // Appends pair j's replacement for the match of `groups` to `out`.
  virtual void Expand(std::size_t j, const std::vector<std::string_view>& groups, std::string* out) const = 0;

  // Texts one of which every match of every pair holds, compared with
  // regard to case when *case_sensitive; empty when some pair has none.
  virtual std::vector<std::string> RequiredTexts(bool* case_sensitive) const = 0;
};

}  // namespace kav
