// The pairs of kav-cli -E: each search text a regular expression, matched
// by RE2, whose time is linear in the text whatever the pattern; each
// replacement a template with $1, ${name}, $0 and $$.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/pattern_pairs.h"

namespace kav::cli {

class RegexPairs final : public PatternPairs {
 public:
  // Whether this build has regular expressions at all.
  static bool Available();

  // Compiles `lines` (search, replacement, search, ...). On a fault, null
  // and *error says which pair, its text and what is wrong.
  static std::unique_ptr<RegexPairs> Compile(const std::vector<std::string>& lines, bool case_sensitive,
                                             std::string* error);

  ~RegexPairs() override;

  std::size_t PairCount() const override;
  bool Find(std::size_t j, std::string_view line, std::size_t from,
            std::vector<std::string_view>* groups) const override;
  bool StartsOnCharacters(std::size_t j) const override;
  void Expand(std::size_t j, const std::vector<std::string_view>& groups, std::string* out) const override;
  std::vector<std::string> RequiredTexts(bool* case_sensitive) const override;

  struct Pair;

 private:
  RegexPairs();
  std::vector<Pair> pairs_;
  std::vector<std::string> required_;
  bool required_case_sensitive_ = true;
};

}  // namespace kav::cli
