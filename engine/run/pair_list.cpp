/*
 * Cuts the pair text into lines and serves them as search texts and replacements by turns. Every
 * lookup goes through Refresh, which takes the lines again only when the inputs report another
 * version.
 */
#include "engine/run/pair_list.h"

#include <limits>

#include "engine/run/run_window.h"

namespace kav {

// Two breaks and an empty last line make 2 + 1 - 1 = 2 lines; empty text makes 0. The sum is in 64
// bits so that it can be capped before narrowing.
std::int32_t PairList::LinesOf(std::int64_t breaks, bool last_line_empty) {
  std::int64_t lines = breaks + 1 - (last_line_empty ? 1 : 0);
  if (lines > std::numeric_limits<std::int32_t>::max()) lines = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(lines);
}

std::int32_t PairList::CountLines(std::string_view text) {
  std::int64_t breaks = 0;
  for (char c : text) breaks += (c == '\n');
  return LinesOf(breaks, text.empty() || text.back() == '\n');
}

std::vector<std::string> PairList::SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(CountLines(text)));
  std::size_t start = 0;
  // Every break ends a line; text after the last break is one more line.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void PairList::Refresh() {
  std::uint64_t version = inputs_.PairTextVersion();
  // version_ starts at 0, so cached_ is what makes a first version of 0 still get read.
  if (cached_ && version == version_) return;
  if (const std::vector<std::string>* lines = inputs_.PairLines()) {
    lines_ = *lines;
  } else {
    lines_ = SplitLines(inputs_.PairText());
  }
  version_ = version;
  cached_ = true;
}

std::int32_t PairList::LineCount() {
  Refresh();
  return static_cast<std::int32_t>(lines_.size());
}

// The reference holds until Refresh meets a new version and refills lines_. With three lines,
// ReplacementOf(1) asks for index 3 and gets the empty string.
const std::string& PairList::LineAt(std::int64_t i) {
  Refresh();
  return i < static_cast<std::int64_t>(lines_.size()) ? lines_[i] : empty_;
}

const std::string& PairList::SearchTextOf(std::int32_t j) { return LineAt(2 * std::int64_t{j}); }
const std::string& PairList::ReplacementOf(std::int32_t j) { return LineAt(2 * std::int64_t{j} + 1); }

}  // namespace kav
