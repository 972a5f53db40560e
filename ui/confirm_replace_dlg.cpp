/*
 * Asks the user about a single replacement and returns the answer as a ModalResult. The
 * constructor lays out captions, value labels and four buttons once; Ask then refills the value
 * labels for every question and runs the dialog modally, so one instance serves a whole run.
 * ConfirmReplacement is the plain function in front of it and goes through the global pointer,
 * which must be set before the first question.
 */
#include "ui/confirm_replace_dlg.h"

#include <QFrame>
#include <algorithm>

#include "ui/dialog_look.h"

namespace kav::ui {

TConfirmReplaceDlg* ConfirmReplaceDlg = nullptr;

namespace {

// The label belongs to `parent`. A bold label copies the parent's font at this moment, so the
// dialog's font has to be set before its captions are made.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                  bool bold) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  // By default a QLabel guesses whether its text is markup. These labels show paths and lines of
  // files, where something like "<b>x</b>" must appear as written.
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(geometry);
  if (bold) {
    QFont font = parent->font();
    font.setBold(true);
    label->setFont(font);  // in the palette's text colour, readable on any theme
  }
  return label;
}

QFrame* MakeBevel(QWidget* parent, const char* name, QRect geometry) {
  auto* bevel = new QFrame(parent);
  bevel->setObjectName(name);
  bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  bevel->setGeometry(geometry);
  return bevel;
}

}  // namespace

TConfirmReplaceDlg::TConfirmReplaceDlg(QWidget* parent) : TModalDialog(parent) {
  setObjectName("ConfirmReplaceDlg");
  setWindowTitle("Confirm replacement");
  // The widths are measured in bold because the captions are bold; the font that comes back is
  // not, and the value labels use it as it is.
  setFont(FittedDialogFont({{"Filename :", 59},
                            {"Line number :", 78},
                            {"Replace this string :", 115},
                            {"With this string :", 94}},
                           true));
  setFixedSize(592, 198);

  Label5 = MakeLabel(this, "Label5", "Filename :", {12, 6, 59, 13}, true);
  LFilename = MakeLabel(this, "LFilename", "<empty>", {96, 6, 487, 13}, false);
  LFilename->adjustSize();
  Label6 = MakeLabel(this, "Label6", "Line number :", {12, 24, 78, 13}, true);
  LLineNumber = MakeLabel(this, "LLineNumber", "0", {96, 24, 73, 13}, false);
  LLineNumber->adjustSize();
  Label1 = MakeLabel(this, "Label1", "Replace this string :", {12, 54, 115, 13}, true);
  Bevel2 = MakeBevel(this, "Bevel2", {6, 72, 577, 25});
  Label2 = MakeLabel(this, "Label2", "<empty>", {12, 78, 565, 13}, false);
  Label3 = MakeLabel(this, "Label3", "With this string :", {12, 108, 94, 13}, true);
  Bevel1 = MakeBevel(this, "Bevel1", {6, 126, 577, 25});
  Label4 = MakeLabel(this, "Label4", "<empty>", {12, 132, 565, 13}, false);
  // Fixed-size labels: a long line is cut at the right edge, no ellipsis.
  for (QLabel* label : {Label2, Label4}) label->setWordWrap(false);
  // The captions take the width their text needs in the font at hand, and
  // a value never starts inside its caption.
  for (QLabel* label : {Label5, Label6, Label1, Label3}) label->adjustSize();
  // right() is the last pixel inside a label: a "Line number :" caption 78 wide at x = 12 ends at
  // 89, and 89 + 6 is below 96, so the values stay at 96. Were it 90 wide, it would end at 101 and
  // both values would move to 107.
  const int value_left = std::max({96, Label5->geometry().right() + 6, Label6->geometry().right() + 6});
  LFilename->move(value_left, 6);
  LLineNumber->move(value_left, 24);
  // Each value is named by its caption for assistive technology.
  LFilename->setAccessibleName("Filename");
  LLineNumber->setAccessibleName("Line number");
  Label2->setAccessibleName("Replace this string");
  Label4->setAccessibleName("With this string");

  BitBtn1 = new TBitBtn(BitBtnKind::bkYes, this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setGeometry(106, 162, 75, 25);
  YToAllButton = new QPushButton("Yes always", this);
  YToAllButton->setObjectName("YToAllButton");
  YToAllButton->setGeometry(208, 162, 73, 25);
  BitBtn2 = new TBitBtn(BitBtnKind::bkNo, this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->setGeometry(310, 162, 75, 25);
  BitBtn3 = new TBitBtn(BitBtnKind::bkAbort, this);
  BitBtn3->setObjectName("BitBtn3");
  BitBtn3->setGeometry(412, 162, 75, 25);

  // Tab goes through Yes, No and Abort before "Yes always", although that button stands second
  // from the left.
  setTabOrder(BitBtn1, BitBtn2);
  setTabOrder(BitBtn2, BitBtn3);
  setTabOrder(BitBtn3, YToAllButton);
  BitBtn1->setFocus();

  connect(YToAllButton, &QPushButton::clicked, this, &TConfirmReplaceDlg::YToAllButtonClick);
}

// The file name and line number labels are resized to their new text, or they would keep the width
// of the previous question. The two line labels keep their fixed box. All four are filled before
// ShowModal, which holds the caller until there is an answer.
ModalResult TConfirmReplaceDlg::Ask(std::string_view path, std::int32_t line_number,
                                    std::string_view line_before, std::string_view line_after) {
  LFilename->setText(ShownText(path));
  LFilename->adjustSize();
  LLineNumber->setText(QString::number(line_number));
  LLineNumber->adjustSize();
  Label2->setText(ShownText(line_before));
  Label4->setText(ShownText(line_after));
  return ShowModal();
}

// Sets the answer that Ask then gets back from ShowModal.
void TConfirmReplaceDlg::YToAllButtonClick() { SetModalResult(mrAll); }

// Takes the same arguments as Ask, so a caller needs to know neither the dialog class nor its
// instance, but the pointer is not checked for null.
ModalResult ConfirmReplacement(std::string_view path, std::int32_t line_number,
                               std::string_view line_before, std::string_view line_after) {
  return ConfirmReplaceDlg->Ask(path, line_number, line_before, line_after);
}

}  // namespace kav::ui
