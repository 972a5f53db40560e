// Counting a line without rewriting it, where that surely gives what the
// line rewriter counts: most lines with an occurrence hold occurrences that
// no pair's replacement can touch.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/text/finder.h"
#include "engine/text/line_counter.h"
#include "engine/text/match_plan.h"
#include "engine/text/word_rule.h"

namespace kav {

// Counts the occurrences of a line as `full` does (the plan's pairs in order,
// each over what the ones before made of the line). A line is counted here
// when the pairs found in it each count on the line as it was: no occurrence
// of one pair overlaps one of another, and no replacement of a pair found
// can make a later pair's search text (it is its search text, in the case
// compared, or shares no stretch of text with a later one, in any alignment,
// and is not empty while a later one follows). With whole word, a
// replacement must also leave its neighbours' test as it was: it begins and
// ends with ASCII characters that are word characters just where its search
// text's are. Every other line goes to `full`.
class QuickLineCounter final : public LineCounter {
 public:
  QuickLineCounter(const MatchPlan& plan, std::unique_ptr<LineCounter> full);
  std::uint32_t CountLine(std::string_view line) override;
  std::uint32_t CountLineAt(std::string_view line, std::span<const std::size_t> starts) override;
  bool LastChanged() const override { return changed_; }

  // Whether some alignment of `a` and `b` that shares at least one byte
  // agrees on every shared byte.
  static bool Overlap(std::string_view a, std::string_view b);

 private:
  // Where search text `pair` stands in the line.
  struct Hit {
    std::size_t at;
    std::size_t pair;
  };
  // Search text j stands at `at` of `line`.
  bool At(std::size_t j, std::string_view line, std::size_t at) const;
  // Counts the line from hits_ (ascending), or hands it to full_.
  std::uint32_t Count(std::string_view line);
  std::uint32_t CountFully(std::string_view line);

  std::unique_ptr<LineCounter> full_;
  bool whole_word_;
  WordRule rule_;
  // Some search text folds by Unicode: its occurrences are characters, not
  // bytes under a mask, so every line goes to full_.
  bool by_unicode_ = false;
  std::vector<std::string> folded_;  // the search texts; finders_ point into them
  std::vector<std::string> values_;  // the same with letters in small case where case is ignored
  std::vector<std::string> masks_;   // 0x20 where a letter is compared so
  std::vector<std::string> replacements_;  // as typed
  std::vector<Finder> finders_;
  std::vector<char> sure_;   // pair j counts on the line as it was
  std::vector<char> keeps_;  // pair j's replacement is its search text, in the case compared
  // Scratch of one line, kept for the next.
  std::vector<Hit> hits_;
  std::vector<std::size_t> free_from_;  // per pair: where its last occurrence counted ends
  std::vector<std::size_t> reach_;      // per pair: where its last occurrence found ends
  std::vector<std::size_t> found_pairs_;
  bool changed_ = false;
};

}  // namespace kav
