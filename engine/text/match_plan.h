// What a run matches with, fixed once read: the pairs as typed and folded,
// case, whole word and its word rule, literal or pattern pairs, the filter of
// where a search text could stand, and one generation number. The run reads
// its options at each use and makes a new plan only when one changed; all
// that matches, filters, counts ahead or tags an index takes the plan, so a
// new option is added here once, and an index or count made for one plan is
// told from another's by its generation alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/text/finder.h"
#include "engine/text/pattern_pairs.h"
#include "engine/text/prefilter.h"
#include "engine/text/word_rule.h"

namespace kav {

// The options a plan is made for, as read.
struct MatchOptions {
  bool case_sensitive = false;
  bool whole_word = false;
  WordRule word_rule = WordRule::kAscii;
  // Pattern pairs (null: the pairs are literal texts); they must outlive the
  // plan.
  const PatternPairs* patterns = nullptr;
  bool operator==(const MatchOptions&) const = default;
};

class MatchPlan {
 public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  // `pairs`: search text and replacement as typed, in order.
  MatchPlan(Pairs pairs, const MatchOptions& options);
  MatchPlan(const MatchPlan&) = delete;
  MatchPlan& operator=(const MatchPlan&) = delete;

  static std::shared_ptr<const MatchPlan> Make(Pairs pairs, const MatchOptions& options) {
    return std::make_shared<const MatchPlan>(std::move(pairs), options);
  }

  const Pairs& PairTexts() const { return pairs_; }
  const MatchOptions& Options() const { return options_; }
  bool CaseSensitive() const { return options_.case_sensitive; }
  bool WholeWord() const { return options_.whole_word; }
  WordRule Rule() const { return options_.word_rule; }
  const PatternPairs* Patterns() const { return options_.patterns; }

  // The search texts folded for the case (ASCII letters made capitals
  // unless case sensitive), the replacements as typed, and a finder for
  // each search text.
  const std::vector<std::string>& FoldedSearches() const { return folded_; }
  const std::string& Replacement(std::size_t j) const { return pairs_[j].second; }
  const Finder& FinderOf(std::size_t j) const { return finders_[j]; }
  std::size_t PairCount() const { return pairs_.size(); }

  // Whether a pair may put back the very text it found (its replacement is
  // its search text, in the case compared; any pattern pair may).
  bool MayKeepText() const { return keeps_text_; }

  // Where the search texts could stand: a line without a candidate comes
  // back unchanged, uncounted and unasked about.
  const Prefilter& Candidates() const { return candidates_; }

  // Differs for every plan made, in any thread.
  std::uint64_t Generation() const { return generation_; }

 private:
  Pairs pairs_;
  MatchOptions options_;
  std::vector<std::string> folded_;
  std::vector<Finder> finders_;  // point into folded_, which never moves
  bool keeps_text_ = false;
  Prefilter candidates_;
  std::uint64_t generation_;
};

}  // namespace kav
