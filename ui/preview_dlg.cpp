/*
 * Shows the leading part of a unified diff beside a list of the files it changes, and lets the
 * user accept the run, save the diff or close. The constructor gives the view its text and the
 * line numbers at which files start; each list row carries the same number, so choosing a row
 * scrolls the view to it. Nothing is replaced here: "Replace all" only ends the dialog as
 * accepted, and the caller acts on that. The diff is held by reference and read again when saving,
 * so it must outlive the dialog.
 */
#include "ui/preview_dlg.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "ui/toolkit.h"
#include "window/diff_lines.h"
#include "window/preview_text.h"

namespace kav::ui {

namespace {

// Reads the base colour of the active group, so the ground does not depend on whether the window
// is active. Only red, green and blue go through the tint; the result is opaque whatever the
// palette's alpha was.
QColor Ground(const QPalette& palette, window::Rgb (*tint)(window::Rgb)) {
  const QColor base = palette.color(QPalette::Active, QPalette::Base);
  const window::Rgb tinted = tint({base.red(), base.green(), base.blue()});
  return QColor(tinted.red, tinted.green, tinted.blue);
}

}  // namespace

QColor TPreviewDlg::RemovedColour(const QPalette& palette) { return Ground(palette, window::RemovedGround); }

QColor TPreviewDlg::AddedColour(const QPalette& palette) { return Ground(palette, window::AddedGround); }

TPreviewDlg::TPreviewDlg(window::PreviewText& diff, const QString& summary, QWidget* parent)
    : QDialog(parent), diff_(diff) {
  setObjectName(QStringLiteral("PreviewDlg"));
  setWindowTitle(QStringLiteral("Preview"));
  setModal(true);
  setSizeGripEnabled(true);
  resize(820, 560);

  LSummary = new QLabel(summary, this);
  LSummary->setObjectName(QStringLiteral("LSummary"));
  LSummary->setTextFormat(Qt::PlainText);

  FileList = new QListWidget(this);
  FileList->setObjectName(QStringLiteral("FileList"));
  FileList->setAccessibleName(QStringLiteral("Changed files"));
  FileList->setToolTip(QStringLiteral("The files the run would change: choose one to go to its changes"));

  DiffView = new TDiffView(this);
  DiffView->setObjectName(QStringLiteral("DiffView"));
  DiffView->setAccessibleName(QStringLiteral("Changes"));

  // A diff shorter than kPreviewShown is shown whole. The list, the view and LMore all work from
  // this one number, so they agree on where the shown part ends.
  const std::uint64_t shown = std::min(diff.Size(), window::kPreviewShown);
  std::set<std::int64_t> file_lines;
  for (const window::PreviewText::FilePart& file : diff.Files()) {
    auto* item = new QListWidgetItem(FromBytes(file.name), FileList);
    item->setData(Qt::UserRole, static_cast<qlonglong>(file.line));
    // Offsets count bytes from the start of the diff. With 1000 bytes shown, a file starting at
    // 999 stays enabled although it is cut off, while one starting at 1000 has nothing in the view
    // and is greyed out.
    if (file.offset >= shown) {
      item->setFlags(item->flags() & ~Qt::ItemIsEnabled);  // beyond the part shown
    } else {
      file_lines.insert(file.line);
    }
  }
  // The set is moved into the call, so file_lines must not be used below.
  DiffView->SetText(diff.Head(shown), std::move(file_lines));

  LMore = new QLabel(QString::fromStdString(window::PreviewMoreText(diff.Size(), shown)), this);
  LMore->setObjectName(QStringLiteral("LMore"));
  // An empty text means there is nothing more to report, and the label is then hidden.
  LMore->setVisible(!LMore->text().isEmpty());

  bnReplaceAll = new QPushButton(QStringLiteral("Replace all"), this);
  bnReplaceAll->setObjectName(QStringLiteral("bnReplaceAll"));
  bnReplaceAll->setToolTip(QStringLiteral("Close the preview and make these changes"));
  bnSaveDiff = new QPushButton(QStringLiteral("Save diff..."), this);
  bnSaveDiff->setObjectName(QStringLiteral("bnSaveDiff"));
  bnSaveDiff->setToolTip(QStringLiteral("Write the whole diff to a file, for patch -p1"));
  bnClosePreview = new QPushButton(QStringLiteral("Close"), this);
  bnClosePreview->setObjectName(QStringLiteral("bnClosePreview"));
  bnClosePreview->setToolTip(QStringLiteral("Close the preview, changing nothing (Esc)"));
  // Enter changes nothing: only a click on "Replace all" does.
  bnReplaceAll->setAutoDefault(false);
  // A push button in a QDialog is auto-default unless told otherwise, and would take Enter while
  // it has the focus. With this off, Enter goes to the default button, Close.
  bnSaveDiff->setAutoDefault(false);
  bnClosePreview->setDefault(true);

  auto* split = new QSplitter(this);
  split->addWidget(FileList);
  split->addWidget(DiffView);
  // Index 1 is DiffView: when the dialog grows, the extra width goes to the changes rather than to
  // the file names.
  split->setStretchFactor(1, 3);
  split->setSizes({200, 600});
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(LMore, 1);
  buttons->addWidget(bnReplaceAll);
  buttons->addWidget(bnSaveDiff);
  buttons->addWidget(bnClosePreview);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LSummary);
  layout->addWidget(split, 1);
  layout->addLayout(buttons);
  setTabOrder(FileList, DiffView);
  setTabOrder(DiffView, bnReplaceAll);
  setTabOrder(bnReplaceAll, bnSaveDiff);
  setTabOrder(bnSaveDiff, bnClosePreview);

  connect(bnReplaceAll, &QPushButton::clicked, this, &QDialog::accept);
  connect(bnClosePreview, &QPushButton::clicked, this, &QDialog::reject);
  // A failure while saving ends in the error box and leaves the preview open, so the user can try
  // another file.
  connect(bnSaveDiff, &QPushButton::clicked, this, [this] { Guarded([this] { SaveDiff(); }); });
  connect(FileList, &QListWidget::currentRowChanged, this, [this](int row) { JumpTo(row); });
}

// Saves the whole diff, not just the part in the view, because it goes back to diff_. Cancelling
// writes nothing. A name typed without a suffix gets one: "changes" becomes "changes.diff".
void TPreviewDlg::SaveDiff() {
  QFileDialog dialog(this, QStringLiteral("Save diff"));
  dialog.setObjectName(QStringLiteral("SaveDiffDialog"));
  dialog.setOptions(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("Diffs (*.diff *.patch)"));
  dialog.setDefaultSuffix(QStringLiteral("diff"));
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  diff_.SaveTo(ToBytes(dialog.selectedFiles().front()));
}

// The list reports row -1 when no row is current; item() then gives null and the view stays where
// it is. Disabled rows are refused because their line is not in the text the view was given.
void TPreviewDlg::JumpTo(int row) {
  QListWidgetItem* item = FileList->item(row);
  if (!item || !(item->flags() & Qt::ItemIsEnabled)) return;
  DiffView->ScrollToLine(item->data(Qt::UserRole).toLongLong());  // the file's first line at the top
}

}  // namespace kav::ui
