// The preview's view of a diff: read-only, monospaced, one line per row,
// removed and added lines on tints of the palette's base. It keeps the text
// once and where each line starts, and paints only the lines in sight, so a
// view of tens of millions of short lines costs little more than its text
// (a text document would spend hundreds of bytes on each line).
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kav::ui {

class TDiffView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TDiffView(QWidget* parent = nullptr);

  // `text` is the diff's bytes; the lines in `file_lines` (from 0) begin a
  // file's part: they and the next are its header.
  void SetText(std::string text, std::set<std::int64_t> file_lines);

  std::int64_t LineCount() const { return static_cast<std::int64_t>(starts_.size()); }
  // A line without its end, as shown.
  QString LineText(std::int64_t line) const;
  // The first line in sight; ScrollToLine puts `line` there.
  std::int64_t TopLine() const;
  void ScrollToLine(std::int64_t line);

  enum class LineKind { kContext, kHeader, kHunk, kRemoved, kAdded };
  LineKind KindOf(std::int64_t line) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::string_view Line(std::int64_t line) const;
  void UpdateScrollBars();

  std::string text_;
  std::vector<std::uint32_t> starts_;  // the text is at most 4 GiB: the view shows 64 MiB
  std::set<std::int64_t> file_lines_;
  std::size_t longest_ = 0;
};

}  // namespace kav::ui
