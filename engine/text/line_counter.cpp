#include "engine/text/line_counter.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/text/pair_matcher.h"
#include "engine/text/quick_line_counter.h"

namespace kav {
namespace {

// A matcher of its own with counters of its own, never asking.
class PairLineCounter final : public LineCounter {
 public:
  explicit PairLineCounter(const std::shared_ptr<const MatchPlan>& plan) { matcher_.SetPlan(plan); }

  std::uint32_t CountLine(std::string_view line) override {
    found_ = total_found_ = replaced_ = total_replaced_ = 0;
    const RewrittenLine rewritten =
        matcher_.RewriteLine(line, {&found_, &total_found_, &replaced_, &total_replaced_}, hooks_);
    changed_ = rewritten.changed && rewritten.text != line;
    return static_cast<std::uint32_t>(found_);
  }
  bool LastChanged() const override { return changed_; }

 private:
  PairMatcher matcher_;
  MatchHooks hooks_;
  std::int32_t found_ = 0, total_found_ = 0, replaced_ = 0, total_replaced_ = 0;
  bool changed_ = false;
};

}  // namespace

std::unique_ptr<LineCounter> MakeLineCounter(const std::shared_ptr<const MatchPlan>& plan) {
  // Most lines are counted without the matcher's rewrite.
  return std::make_unique<QuickLineCounter>(*plan, std::make_unique<PairLineCounter>(plan));
}

}  // namespace kav
