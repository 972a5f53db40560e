#include "ui/preview_dlg.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QSplitter>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QVBoxLayout>
#include <set>

#include "ui/toolkit.h"
#include "window/preview_text.h"

namespace kav::ui {

namespace {

QColor Tinted(const QColor& base, const QColor& tint, qreal share) {
  return QColor::fromRgbF(base.redF() * (1 - share) + tint.redF() * share,
                          base.greenF() * (1 - share) + tint.greenF() * share,
                          base.blueF() * (1 - share) + tint.blueF() * share);
}

// Colours the lines of the diff: the two header lines of each file bold,
// hunk headers in the link colour, removed and added lines on their tints.
class DiffColours : public QSyntaxHighlighter {
 public:
  DiffColours(QTextDocument* document, std::set<qint64> file_lines, const QPalette& palette)
      : QSyntaxHighlighter(document), file_lines_(std::move(file_lines)) {
    header_.setFontWeight(QFont::Bold);
    hunk_.setForeground(palette.color(QPalette::Active, QPalette::Link));
    removed_.setBackground(TPreviewDlg::RemovedColour(palette));
    added_.setBackground(TPreviewDlg::AddedColour(palette));
  }

 protected:
  void highlightBlock(const QString& text) override {
    const qint64 line = currentBlock().blockNumber();
    if (file_lines_.count(line) || file_lines_.count(line - 1)) {
      setFormat(0, text.size(), header_);
    } else if (text.startsWith(QLatin1String("@@"))) {
      setFormat(0, text.size(), hunk_);
    } else if (text.startsWith(QLatin1Char('-'))) {
      setFormat(0, text.size(), removed_);
    } else if (text.startsWith(QLatin1Char('+'))) {
      setFormat(0, text.size(), added_);
    }
  }

 private:
  std::set<qint64> file_lines_;
  QTextCharFormat header_, hunk_, removed_, added_;
};

}  // namespace

QColor TPreviewDlg::RemovedColour(const QPalette& palette) {
  return Tinted(palette.color(QPalette::Active, QPalette::Base), QColor(230, 30, 30), 0.25);
}

QColor TPreviewDlg::AddedColour(const QPalette& palette) {
  return Tinted(palette.color(QPalette::Active, QPalette::Base), QColor(30, 180, 30), 0.25);
}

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

  DiffView = new QPlainTextEdit(this);
  DiffView->setObjectName(QStringLiteral("DiffView"));
  DiffView->setAccessibleName(QStringLiteral("Changes"));
  DiffView->setReadOnly(true);
  DiffView->setLineWrapMode(QPlainTextEdit::NoWrap);
  DiffView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  DiffView->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);

  const std::uint64_t shown = std::min(diff.Size(), window::kPreviewShown);
  DiffView->setPlainText(FromBytes(diff.Head(shown)));
  std::set<qint64> file_lines;
  for (const window::PreviewText::FilePart& file : diff.Files()) {
    auto* item = new QListWidgetItem(FromBytes(file.name), FileList);
    item->setData(Qt::UserRole, static_cast<qlonglong>(file.line));
    if (file.offset >= shown) {
      item->setFlags(item->flags() & ~Qt::ItemIsEnabled);  // beyond the part shown
    } else {
      file_lines.insert(file.line);
    }
  }
  new DiffColours(DiffView->document(), std::move(file_lines), palette());

  LMore = new QLabel(QString::fromStdString(window::PreviewMoreText(diff.Size(), shown)), this);
  LMore->setObjectName(QStringLiteral("LMore"));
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
  bnSaveDiff->setAutoDefault(false);
  bnClosePreview->setDefault(true);

  auto* split = new QSplitter(this);
  split->addWidget(FileList);
  split->addWidget(DiffView);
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
  connect(bnSaveDiff, &QPushButton::clicked, this, [this] { Guarded([this] { SaveDiff(); }); });
  connect(FileList, &QListWidget::currentRowChanged, this, [this](int row) { JumpTo(row); });
}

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

void TPreviewDlg::JumpTo(int row) {
  QListWidgetItem* item = FileList->item(row);
  if (!item || !(item->flags() & Qt::ItemIsEnabled)) return;
  const QTextBlock block = DiffView->document()->findBlockByNumber(item->data(Qt::UserRole).toInt());
  if (!block.isValid()) return;
  QTextCursor cursor(block);
  DiffView->setTextCursor(cursor);
  // The file's first line at the top of the view.
  DiffView->verticalScrollBar()->setValue(DiffView->verticalScrollBar()->maximum());
  DiffView->ensureCursorVisible();
}

}  // namespace kav::ui
