// The preview's view of a diff: read-only, monospaced, one line per row,
// removed and added lines on tints of the palette's base. Its lines are
// window/diff_lines.h's, kept once; it paints only the lines in sight, so a
// view of tens of millions of short lines costs little more than its text.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <cstdint>
#include <set>
#include <string>

#include "window/diff_lines.h"

namespace kav::ui {

class TDiffView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TDiffView(QWidget* parent = nullptr);

  // `text` is the diff's bytes; the lines in `file_lines` (from 0) begin a
  // file's part: they and the next are its header.
  void SetText(std::string text, std::set<std::int64_t> file_lines);

  std::int64_t LineCount() const { return lines_.Count(); }
  // A line without its end, as shown.
  QString LineText(std::int64_t line) const;
  // The first line in sight; ScrollToLine puts `line` there.
  std::int64_t TopLine() const;
  void ScrollToLine(std::int64_t line);

  using LineKind = window::DiffLines::Kind;
  LineKind KindOf(std::int64_t line) const { return lines_.KindOf(line); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void UpdateScrollBars();

  window::DiffLines lines_;
};

}  // namespace kav::ui
