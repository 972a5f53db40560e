// The dialogs' design texts fit the boxes the design gives them, whatever
// the platform's font: a caption or instruction must not be cut.
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "ui/about_box.h"
#include "ui/confirm_replace_dlg.h"
#include "ui/open_directory_dlg.h"
#include "ui/yes_no_abort.h"

namespace kav::ui {
namespace {

// Holds the dialogs' texts, measured in the font in use, against the pixel widths their controls
// have or are designed to have. Nothing is shown; building a dialog is enough, since font and
// geometry are read straight from its widgets. A text exactly as wide as its box still passes.
int TextWidth(const QLabel* label) { return label->fontMetrics().horizontalAdvance(label->text()); }

TEST(UiDialogFonts, CaptionsFitTheirDesignWidths) {
  TConfirmReplaceDlg confirm;
  TOpenDirectoryDlg picker;
  const struct {
    QWidget* dialog;
    const char* label;
    int width;
  } cases[] = {
      {&confirm, "Label5", 59}, {&confirm, "Label6", 78}, {&confirm, "Label1", 115},
      {&confirm, "Label3", 94}, {&picker, "Label1", 94},  {&picker, "Label2", 70},
      {&picker, "Label3", 127}, {&picker, "Label4", 45},
  };
  for (const auto& c : cases) {
    const auto* label = c.dialog->findChild<QLabel*>(c.label);
    ASSERT_NE(label, nullptr) << c.label;
    EXPECT_LE(TextWidth(label), c.width) << c.dialog->objectName().toStdString() << "." << c.label;
  }
}

TEST(UiDialogFonts, ThePromptsInstructionAndBoxTextAreWhole) {
  TfrmYesNoAbort prompt;
  prompt.Label3->setText(
      "Click Yes to process it, No to skip it, or Abort to cancel the scanning process.");
  EXPECT_LE(TextWidth(prompt.Label3), prompt.Label3->width());
  // The size hint counts the tick box and its gap as well as the text, so measuring the text alone
  // would not do here.
  EXPECT_LE(prompt.cbNotAgain->sizeHint().width(), prompt.cbNotAgain->width());
}

TEST(UiDialogFonts, TheUsageTextNeedsNoWrapping) {
  TfmAbout about;
  // The document keeps its margin on both sides, so a margin of 4 takes 8 pixels off the width a
  // line may use.
  const int room = about.Memo1->width() - 2 * int(about.Memo1->document()->documentMargin());
  for (const QString& line : about.Memo1->toPlainText().split('\n'))
    EXPECT_LE(about.Memo1->fontMetrics().horizontalAdvance(line), room) << line.toStdString();
}

}  // namespace
}  // namespace kav::ui
