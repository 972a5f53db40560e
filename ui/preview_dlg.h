// The preview dialog: the unified diff a run would make, read-only and
// monospaced, removed and added lines coloured from the palette, a list of
// the changed files that jumps to each, and "Replace all", "Save diff..."
// and "Close" (Esc). Its text is window/preview_text.h's; it shows at most
// the first kPreviewShown bytes and says how much more there is.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "ui/diff_view.h"

namespace kav::window {
class PreviewText;
}

namespace kav::ui {

class TPreviewDlg : public QDialog {
  Q_OBJECT
 public:
  // Accepted: "Replace all"; rejected: "Close", Esc or the close box.
  TPreviewDlg(window::PreviewText& diff, const QString& summary, QWidget* parent = nullptr);

  QLabel* LSummary;
  QListWidget* FileList;
  TDiffView* DiffView;
  QLabel* LMore;
  QPushButton* bnReplaceAll;
  QPushButton* bnSaveDiff;
  QPushButton* bnClosePreview;

  // The view's colours for removed and added lines, from `palette`: its base
  // colour tinted red or green, so its text colour stays readable on them.
  static QColor RemovedColour(const QPalette& palette);
  static QColor AddedColour(const QPalette& palette);

 private:
  void SaveDiff();
  void JumpTo(int row);

  window::PreviewText& diff_;
};

}  // namespace kav::ui
