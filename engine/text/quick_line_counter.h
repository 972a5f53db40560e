// Counting a line without rewriting it, where that surely gives what the
// line rewriter counts: most lines with an occurrence hold those of one pair
// only.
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

namespace kav {

// Counts the occurrences of a line as `full` does (the plan's pairs in order,
// each over what the ones before made of the line). Without whole word, a line holding occurrences of one pair
// only is counted here: no pair before it changes the line, and none after
// it finds anything, as long as that pair's replacement cannot make a later
// pair's search text (it shares no stretch of text with it, in any
// alignment, and is not empty). Every other line goes to `full`.
class QuickLineCounter final : public LineCounter {
 public:
  QuickLineCounter(const MatchPlan& plan, std::unique_ptr<LineCounter> full);
  std::uint32_t CountLine(std::string_view line) override;
  std::uint32_t CountLineAt(std::string_view line, std::span<const std::size_t> starts) override;

  // Whether some alignment of `a` and `b` that shares at least one byte
  // agrees on every shared byte.
  static bool Overlap(std::string_view a, std::string_view b);

 private:
  // Search text j stands at `at` of `line`.
  bool At(std::size_t j, std::string_view line, std::size_t at) const;

  std::unique_ptr<LineCounter> full_;
  bool quick_ = false;
  std::vector<std::string> folded_;  // the search texts; finders_ point into them
  std::vector<std::string> values_;  // the same with letters in small case where case is ignored
  std::vector<std::string> masks_;   // 0x20 where a letter is compared so
  std::vector<Finder> finders_;
  std::vector<char> sure_;  // pair j's replacement makes no later search text
};

}  // namespace kav
