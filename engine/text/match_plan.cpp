#include "engine/text/match_plan.h"

#include <atomic>

#include "engine/text/pair_matcher.h"

namespace kav {

MatchPlan::MatchPlan(Pairs pairs, const MatchOptions& options) : pairs_(std::move(pairs)), options_(options) {
  static std::atomic<std::uint64_t> made{0};
  generation_ = ++made;
  for (const auto& [search, replacement] : pairs_) {
    folded_.push_back(FoldCase(search, options_.case_sensitive));
    if (FoldCase(replacement, options_.case_sensitive) == folded_.back()) keeps_text_ = true;
  }
  finders_.reserve(folded_.size());
  for (const std::string& search : folded_) finders_.emplace_back(search, options_.case_sensitive);
  if (options_.patterns == nullptr) {
    candidates_.Build(folded_, options_.case_sensitive);
    return;
  }
  // A line is a candidate when it holds a text some match must hold; every
  // line is when a pattern has none. A group may put back what was found.
  keeps_text_ = true;
  bool texts_case_sensitive = true;
  const std::vector<std::string> texts = options_.patterns->RequiredTexts(&texts_case_sensitive);
  if (texts.empty()) {
    candidates_.BuildEvery();
  } else {
    candidates_.Build(texts, texts_case_sensitive);
  }
}

}  // namespace kav
