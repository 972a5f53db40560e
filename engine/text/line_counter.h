// Counting ahead: the occurrences a line holds for one match plan, counted
// as a run without questions counts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/text/match_plan.h"

namespace kav {

// Counts the occurrences in one line (without its line end) as a run does
// without confirmation.
class LineCounter {
 public:
  virtual ~LineCounter() = default;
  virtual std::uint32_t CountLine(std::string_view line) = 0;
  // The same for a line where the search texts can start only at `starts`
  // (ascending offsets in it), as a filter for them finds.
  virtual std::uint32_t CountLineAt(std::string_view line, std::span<const std::size_t> /*starts*/) {
    return CountLine(line);
  }
  // Whether the line counted last comes out other than it was (where it
  // held an occurrence: a replacement may put back the text it found).
  virtual bool LastChanged() const { return true; }
};

// A counter for `plan`, with a matcher of its own: one for each thread that
// counts.
std::unique_ptr<LineCounter> MakeLineCounter(const std::shared_ptr<const MatchPlan>& plan);

}  // namespace kav
