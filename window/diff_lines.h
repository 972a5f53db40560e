// The preview's diff as a view shows it, written once for every toolkit:
// the part shown kept once with where each line starts (a text document
// would spend hundreds of bytes on each of tens of millions of short lines),
// what kind each line is, and the tints removed and added lines are drawn on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kav::window {

class PreviewText;

class DiffLines {
 public:
  // The first kPreviewShown bytes of `diff`; the files whose part begins
  // beyond them are not shown.
  void Load(PreviewText& diff);
  // `text` is the diff's bytes; the lines in `file_lines` (from 0) begin a
  // file's part: they and the next are its header.
  void SetText(std::string text, std::set<std::int64_t> file_lines);

  std::int64_t Count() const { return static_cast<std::int64_t>(starts_.size()); }
  // A line without its end; "" beyond the last.
  std::string_view Line(std::int64_t line) const;
  // The longest line's length in bytes, its end included.
  std::size_t Longest() const { return longest_; }
  // The line a file's part begins on, -1 for a file beyond the part shown;
  // `file` indexes diff.Files().
  std::int64_t FileLine(std::size_t file) const;

  enum class Kind { kContext, kHeader, kHunk, kRemoved, kAdded };
  Kind KindOf(std::int64_t line) const;

 private:
  std::string text_;
  std::vector<std::uint32_t> starts_;  // the text is at most 4 GiB: a view shows 64 MiB
  std::set<std::int64_t> file_lines_;
  std::vector<std::int64_t> file_starts_;
  std::size_t longest_ = 0;
};

// A colour as three parts of 0 to 255.
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};
// The grounds of removed and added lines: the view's own ground tinted red
// or green, so that its text colour stays readable on them in light and dark.
Rgb RemovedGround(Rgb ground);
Rgb AddedGround(Rgb ground);

}  // namespace kav::window
