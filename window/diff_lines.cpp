/*
 * Holds the shown head of a diff as one string plus the offset of each line's start, so a line is
 * cut out on demand and its kind judged from its first characters. Load takes the head and file
 * positions from a PreviewText and hands them to SetText, which rebuilds the index that Line,
 * KindOf and Count rely on.
 */
#include "window/diff_lines.h"

#include <algorithm>
#include <cmath>

#include "window/preview_text.h"

namespace kav::window {

void DiffLines::Load(PreviewText& diff) {
  const std::uint64_t shown = std::min(diff.Size(), kPreviewShown);
  std::set<std::int64_t> file_lines;
  std::vector<std::int64_t> file_starts;
  for (const PreviewText::FilePart& file : diff.Files()) {
    // A file beyond the cut still gets an entry, -1, so that indexes stay in step with
    // diff.Files().
    const bool in_sight = file.offset < shown;
    file_starts.push_back(in_sight ? file.line : -1);
    if (in_sight) file_lines.insert(file.line);
  }
  SetText(diff.Head(shown), std::move(file_lines));
  // Must follow SetText, which fills file_starts_ from the set and so without the -1 entries.
  file_starts_ = std::move(file_starts);
}

void DiffLines::SetText(std::string text, std::set<std::int64_t> file_lines) {
  text_ = std::move(text);
  file_lines_ = std::move(file_lines);
  file_starts_.assign(file_lines_.begin(), file_lines_.end());
  starts_.clear();
  longest_ = 0;
  // "a\nbc" gives starts 0 and 2 and a longest of 2; a final line break opens no further empty
  // line.
  for (std::size_t at = 0; at < text_.size();) {
    starts_.push_back(static_cast<std::uint32_t>(at));
    const std::size_t end = text_.find('\n', at);
    const std::size_t next = end == std::string::npos ? text_.size() : end + 1;
    longest_ = std::max(longest_, next - at);
    at = next;
  }
}

std::string_view DiffLines::Line(std::int64_t line) const {
  if (line < 0 || line >= Count()) return {};
  const std::size_t begin = starts_[static_cast<std::size_t>(line)];
  const std::size_t end = line + 1 < Count() ? starts_[static_cast<std::size_t>(line) + 1] : text_.size();
  std::string_view text(text_.data() + begin, end - begin);
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

std::int64_t DiffLines::FileLine(std::size_t file) const {
  return file < file_starts_.size() ? file_starts_[file] : -1;
}

DiffLines::Kind DiffLines::KindOf(std::int64_t line) const {
  // Tested first: a header's "---" and "+++" lines would otherwise pass for removed and added
  // ones.
  if (file_lines_.count(line) || file_lines_.count(line - 1)) return Kind::kHeader;
  const std::string_view text = Line(line);
  if (text.starts_with("@@")) return Kind::kHunk;
  if (text.starts_with('-')) return Kind::kRemoved;
  if (text.starts_with('+')) return Kind::kAdded;
  return Kind::kContext;
}

namespace {

Rgb Tinted(Rgb ground, Rgb tint) {
  // A quarter of the tint: enough to tell the kinds apart, little enough
  // that the text drawn for the ground still reads.
  const auto mix = [](int a, int b) { return static_cast<int>(std::lround(a * 0.75 + b * 0.25)); };
  return {mix(ground.red, tint.red), mix(ground.green, tint.green), mix(ground.blue, tint.blue)};
}

}  // namespace

// On white, 255 * 0.75 + 230 * 0.25 rounds to 249 and the other two parts to 199.
Rgb RemovedGround(Rgb ground) { return Tinted(ground, {230, 30, 30}); }
Rgb AddedGround(Rgb ground) { return Tinted(ground, {30, 180, 30}); }

}  // namespace kav::window
