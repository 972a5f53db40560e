/*
 * Shows a diff by painting just the rows that are in sight. The vertical scroll bar counts lines,
 * so its value is the index of the top line; the horizontal one counts pixels. UpdateScrollBars
 * derives both ranges from the text, the font and the viewport, and has to run again whenever one
 * of these changes. paintEvent starts from the two bar positions and fetches its lines from
 * lines_.
 */
#include "ui/diff_view.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "ui/preview_dlg.h"
#include "ui/toolkit.h"

namespace kav::ui {

// Strong focus lets the view receive the keys that keyPressEvent handles. The viewport fills
// itself with the base colour, so paintEvent adds no background except the tints.
TDiffView::TDiffView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
}

// The ranges are renewed before the view goes back to the top. The explicit update is needed
// because a bar that already stands at 0 does not move and so causes no repaint. The horizontal
// position is kept as far as the new range allows.
void TDiffView::SetText(std::string text, std::set<std::int64_t> file_lines) {
  lines_.SetText(std::move(text), std::move(file_lines));
  UpdateScrollBars();
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

// Converts the whole line, however long, unlike paintEvent.
QString TDiffView::LineText(std::int64_t line) const { return FromBytes(lines_.Line(line)); }

std::int64_t TDiffView::TopLine() const { return verticalScrollBar()->value(); }

void TDiffView::ScrollToLine(std::int64_t line) {
  verticalScrollBar()->setValue(static_cast<int>(std::clamp<std::int64_t>(line, 0, verticalScrollBar()->maximum())));
}

void TDiffView::UpdateScrollBars() {
  const QFontMetrics metrics(font());
  // Whole rows only: a viewport 400 pixels high with lines of 15 holds 26, so 100 lines give a
  // maximum of 74 and the last line is never cut off. At least one row is assumed, even in a tiny
  // viewport.
  const int rows = std::max(1, viewport()->height() / metrics.lineSpacing());
  // A scroll bar counts in int: a view of more lines than that is not made
  // (64 MiB of diff holds at most 32 million lines).
  verticalScrollBar()->setRange(0, static_cast<int>(std::max<std::int64_t>(0, LineCount() - rows)));
  verticalScrollBar()->setPageStep(rows);
  const int column = metrics.horizontalAdvance(QLatin1Char('m'));
  // Computed in 64 bits because a line of megabytes times the column width can exceed an int; the
  // clamp below brings it back into range. Two spare columns keep the end of the line off the
  // edge.
  const std::int64_t width = static_cast<std::int64_t>(lines_.Longest()) * column + 2 * column;
  horizontalScrollBar()->setRange(
      0, static_cast<int>(std::clamp<std::int64_t>(width - viewport()->width(), 0, INT32_MAX / 2)));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(column * 4);
}

void TDiffView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

// A new font changes the row height and column width, on which both ranges rest.
void TDiffView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) UpdateScrollBars();
}

void TDiffView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QFontMetrics metrics(font());
  const int height = metrics.lineSpacing();
  const int column = metrics.horizontalAdvance(QLatin1Char('m'));
  const QPalette& colours = palette();
  const QColor removed = TPreviewDlg::RemovedColour(colours), added = TPreviewDlg::AddedColour(colours);
  QFont bold = font();
  bold.setBold(true);
  // Only the columns in sight are converted: a line may be megabytes long.
  const int shift = horizontalScrollBar()->value();
  // With columns 8 pixels wide and a shift of 20, painting starts at column 2 and x is 2 - (20 -
  // 16) = -2, so scrolling moves by pixels and not by whole columns. The two extra columns cover
  // the partly visible ones at either edge.
  const std::size_t first_column = static_cast<std::size_t>(shift / column);
  const std::size_t columns = static_cast<std::size_t>(viewport()->width() / column) + 2;
  const int x = 2 - (shift - static_cast<int>(first_column) * column);
  const std::int64_t top = TopLine();
  // Runs on to a last row that is only partly visible, which UpdateScrollBars does not count.
  for (int row = 0; row * height < viewport()->height(); ++row) {
    const std::int64_t line = top + row;
    if (line >= LineCount()) break;
    const QRect band(0, row * height, viewport()->width(), height);
    const LineKind kind = KindOf(line);
    painter.setFont(kind == LineKind::kHeader ? bold : font());
    // The active group is used even when the window is inactive, so the text does not change
    // colour with it.
    painter.setPen(colours.color(QPalette::Active, kind == LineKind::kHunk ? QPalette::Link : QPalette::Text));
    if (kind == LineKind::kRemoved) painter.fillRect(band, removed);
    if (kind == LineKind::kAdded) painter.fillRect(band, added);
    const std::string_view text = lines_.Line(line);
    // The tint is already painted, so a short line scrolled out of sight keeps its band. The test
    // also keeps substr from throwing on a start beyond the end.
    if (first_column >= text.size()) continue;
    // drawText takes the baseline, hence the ascent added to the row's top.
    painter.drawText(QPoint(x, row * height + metrics.ascent()), FromBytes(text.substr(first_column, columns)));
  }
}

// Home and End go to the first and last line of the diff, not of a row. Keys not listed go to the
// base class and are not accepted here, so the dialog around the view can still get them.
void TDiffView::keyPressEvent(QKeyEvent* event) {
  QScrollBar* bar = verticalScrollBar();
  switch (event->key()) {
    case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Home: bar->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case Qt::Key_End: bar->triggerAction(QAbstractSlider::SliderToMaximum); break;
    case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

}  // namespace kav::ui
