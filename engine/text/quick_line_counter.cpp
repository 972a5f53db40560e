#include "engine/text/quick_line_counter.h"

#include <algorithm>
#include <utility>

#include "engine/text/case_fold.h"
#include "engine/text/pair_matcher.h"

namespace kav {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Whether `text` begins and ends with ASCII characters of the same kind
// (word or not, by `rule`) as `like`: put in its place, it leaves the whole
// word test of its neighbours as it was.
bool SameEdges(std::string_view text, std::string_view like, WordRule rule) {
  if (text.empty() || like.empty()) return false;
  for (std::string_view s : {text, like}) {
    if (static_cast<unsigned char>(s.front()) >= 0x80 || static_cast<unsigned char>(s.back()) >= 0x80) return false;
  }
  return WordStartsAt(rule, text, 0) == WordStartsAt(rule, like, 0) &&
         WordStartsAt(rule, text, text.size() - 1) == WordStartsAt(rule, like, like.size() - 1);
}

}  // namespace

QuickLineCounter::QuickLineCounter(const MatchPlan& plan, std::unique_ptr<LineCounter> full)
    : full_(std::move(full)), whole_word_(plan.WholeWord()), rule_(plan.Rule()) {
  const MatchPlan::Pairs& pairs = plan.PairTexts();
  const bool case_sensitive = plan.CaseSensitive();
  const bool whole_word = plan.WholeWord();
  const WordRule rule = plan.Rule();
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
    replacements_.push_back(pairs[j].second);
  }
  for (const std::string& search : folded_) {
    finders_.emplace_back(search, case_sensitive);
    // Unicode folding compares characters, not bytes under a mask.
    if (!case_sensitive && FoldsByUnicode(search)) by_unicode_ = true;
  }
  sure_.assign(count, 1);
  keeps_.assign(count, 0);
  for (std::size_t j = 0; j < count; ++j) {
    // Putting back the text found leaves the line as every later pair
    // compares it.
    keeps_[j] = replacements[j] == folded_[j];
    if (keeps_[j]) continue;
    bool sure = !whole_word || SameEdges(replacements[j], folded_[j], rule);
    for (std::size_t k = j + 1; sure && k < count; ++k) {
      // An empty replacement joins the text around it.
      sure = folded_[k].empty() || (!replacements[j].empty() && !Overlap(replacements[j], folded_[k]));
    }
    sure_[j] = sure;
  }
  free_from_.assign(count, 0);
  reach_.assign(count, kNone);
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

std::uint32_t QuickLineCounter::Count(std::string_view line) {
  for (std::size_t k : found_pairs_) reach_[k] = kNone;
  found_pairs_.clear();
  changed_ = false;
  std::uint32_t found = 0;
  for (const Hit& hit : hits_) {
    const std::size_t j = hit.pair;
    // Occurrences of two pairs that overlap: the first replaced takes from
    // the other.
    const bool apart = std::none_of(found_pairs_.begin(), found_pairs_.end(),
                                    [&](std::size_t k) { return k != j && reach_[k] > hit.at; });
    if (!sure_[j] || !apart) {
      found = full_->CountLine(line);
      changed_ = full_->LastChanged();
      return found;
    }
    if (reach_[j] == kNone) {
      found_pairs_.push_back(j);
      free_from_[j] = 0;
    }
    const std::size_t length = folded_[j].size();
    reach_[j] = hit.at + length;
    // Left to right, without overlap, as the rewriter replaces them; one
    // that does not stand alone is passed over.
    if (hit.at < free_from_[j]) continue;
    if (whole_word_ && !IsWholeWord(line, hit.at + 1, length, rule_)) continue;
    ++found;
    free_from_[j] = hit.at + length;
    if (!keeps_[j] || line.compare(hit.at, length, replacements_[j]) != 0) changed_ = true;
  }
  return found;
}

std::uint32_t QuickLineCounter::CountLine(std::string_view line) {
  if (by_unicode_) return CountFully(line);
  hits_.clear();
  std::size_t pairs_found = 0;
  for (std::size_t j = 0; j < finders_.size(); ++j) {
    if (folded_[j].empty()) continue;
    std::size_t at = finders_[j].Find(line, 0);
    if (at == kNone) continue;
    ++pairs_found;
    Occurrences occurrences(finders_[j], line);
    for (; at != kNone; at = occurrences.Next(at + 1)) hits_.push_back({at, j});
  }
  if (pairs_found > 1) {
    std::sort(hits_.begin(), hits_.end(),
              [](const Hit& a, const Hit& b) { return a.at != b.at ? a.at < b.at : a.pair < b.pair; });
  }
  return Count(line);
}

std::uint32_t QuickLineCounter::CountFully(std::string_view line) {
  const std::uint32_t found = full_->CountLine(line);
  changed_ = full_->LastChanged();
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
  if (by_unicode_) return CountFully(line);
  hits_.clear();
  for (const std::size_t at : starts) {
    for (std::size_t j = 0; j < folded_.size(); ++j) {
      if (At(j, line, at)) hits_.push_back({at, j});
    }
  }
  return Count(line);
}

}  // namespace kav
