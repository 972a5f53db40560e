#include "engine/text/quick_line_counter.h"

#include <algorithm>
#include <utility>

#include "engine/text/case_fold.h"
#include "engine/text/pair_matcher.h"

namespace kav {

QuickLineCounter::QuickLineCounter(const MatchPlan& plan, std::unique_ptr<LineCounter> full)
    : full_(std::move(full)), quick_(!plan.WholeWord()) {
  const MatchPlan::Pairs& pairs = plan.PairTexts();
  const bool case_sensitive = plan.CaseSensitive();
  const std::size_t count = pairs.size();
  std::vector<std::string> replacements;
  folded_.reserve(count);  // the finders point into them
  for (std::size_t j = 0; j < count; ++j) {
    folded_.push_back(FoldCase(pairs[j].first, case_sensitive));
    // Compared as the finder compares: a letter with bit 0x20 forced on.
    std::string value = folded_.back();
    std::string mask(value.size(), '\0');
    for (std::size_t k = 0; k < value.size(); ++k) {
      const auto c = static_cast<unsigned char>(value[k]);
      if (!case_sensitive && (c | 0x20) >= 'a' && (c | 0x20) <= 'z') mask[k] = 0x20;
      value[k] = static_cast<char>(c | static_cast<unsigned char>(mask[k]));
    }
    values_.push_back(std::move(value));
    masks_.push_back(std::move(mask));
    replacements.push_back(FoldCase(pairs[j].second, case_sensitive));
  }
  for (const std::string& search : folded_) {
    finders_.emplace_back(search, case_sensitive);
    // Unicode folding compares characters, not bytes under a mask.
    if (!case_sensitive && FoldsByUnicode(search)) quick_ = false;
  }
  sure_.assign(count, 0);
  for (std::size_t j = 0; j < count; ++j) {
    // An empty replacement joins the text around it.
    bool sure = !replacements[j].empty();
    for (std::size_t k = j + 1; sure && k < count; ++k) {
      sure = folded_[k].empty() || !Overlap(replacements[j], folded_[k]);
    }
    sure_[j] = sure;
  }
}

bool QuickLineCounter::Overlap(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  // b starts at offset d of a, d from -(|b| - 1) to |a| - 1.
  const auto a_size = static_cast<std::ptrdiff_t>(a.size());
  const auto b_size = static_cast<std::ptrdiff_t>(b.size());
  for (std::ptrdiff_t d = 1 - b_size; d < a_size; ++d) {
    const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, d);
    const std::ptrdiff_t to = std::min(a_size, d + b_size);
    if (a.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)) ==
        b.substr(static_cast<std::size_t>(from - d), static_cast<std::size_t>(to - from))) {
      return true;
    }
  }
  return false;
}

std::uint32_t QuickLineCounter::CountLine(std::string_view line) {
  if (!quick_) return full_->CountLine(line);
  constexpr std::size_t npos = std::string_view::npos;
  std::size_t only = npos;  // the one pair found
  std::size_t first = npos;
  for (std::size_t j = 0; j < finders_.size(); ++j) {
    const std::size_t at = finders_[j].Find(line, 0);
    if (at == npos) continue;
    if (only != npos) return full_->CountLine(line);
    only = j;
    first = at;
  }
  if (only == npos) return 0;
  if (!sure_[only]) return full_->CountLine(line);
  // Left to right, without overlap, as the rewriter replaces them.
  const std::size_t length = folded_[only].size();
  Occurrences occurrences(finders_[only], line);
  std::uint32_t found = 0;
  for (std::size_t at = first; at != npos; at = occurrences.Next(at + length)) ++found;
  return found;
}

bool QuickLineCounter::At(std::size_t j, std::string_view line, std::size_t at) const {
  const std::string& value = values_[j];
  if (value.empty() || line.size() - at < value.size()) return false;
  const std::string& mask = masks_[j];
  for (std::size_t k = 0; k < value.size(); ++k) {
    if ((line[at + k] | mask[k]) != value[k]) return false;
  }
  return true;
}

std::uint32_t QuickLineCounter::CountLineAt(std::string_view line, std::span<const std::size_t> starts) {
  if (!quick_) return full_->CountLine(line);
  constexpr std::size_t npos = std::string_view::npos;
  std::size_t only = npos;  // the one pair found
  std::uint32_t found = 0;
  std::size_t free_from = 0;  // where the last occurrence counted ends
  for (const std::size_t at : starts) {
    for (std::size_t j = 0; j < folded_.size(); ++j) {
      if (!At(j, line, at)) continue;
      if (only != j && only != npos) return full_->CountLine(line);
      only = j;
      // Left to right, without overlap, as the rewriter replaces them.
      if (at >= free_from) {
        ++found;
        free_from = at + folded_[j].size();
      }
    }
  }
  if (only != npos && !sure_[only]) return full_->CountLine(line);
  return found;
}

}  // namespace kav
