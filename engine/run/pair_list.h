// The ordered search/replace pairs: the lines of the pair editor, read afresh
// at each use. Line i is the text between line breaks (a single LF); lines
// are read whole, however long.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

class RunInputs;

class PairList {
 public:
  explicit PairList(RunInputs& inputs) : inputs_(inputs) {}

  // Line breaks plus one, less one when the last line is empty.
  std::int32_t LineCount();
  std::int32_t PairCount() { return LineCount() / 2; }
  // Line 2j and 2j+1; empty beyond the last line.
  const std::string& SearchTextOf(std::int32_t j);
  const std::string& ReplacementOf(std::int32_t j);

  // Changes whenever the editor's text changes.
  std::uint64_t Version() {
    Refresh();
    return version_;
  }

  // The line count rule: line breaks plus one, less one when the last line
  // is empty. The editor counts its own blocks with it.
  static std::int32_t LinesOf(std::int64_t breaks, bool last_line_empty);
  static std::int32_t CountLines(std::string_view text);
  // The lines of `text` by that rule.
  static std::vector<std::string> SplitLines(std::string_view text);

 private:
  void Refresh();
  const std::string& LineAt(std::int64_t i);

  RunInputs& inputs_;
  bool cached_ = false;
  std::uint64_t version_ = 0;
  std::vector<std::string> lines_;  // already cut by the line count rule
  std::string empty_;
};

}  // namespace kav
