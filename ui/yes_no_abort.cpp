/*
 * Asks a Yes, No or Abort question in one dialog that is reused for each ask. AskYesNoAbort fills
 * in the texts, shows the form and keeps the answer in RememberedAnswer; while the box is ticked,
 * that answer comes back without a showing. The form must exist before AskYesNoAbort or
 * UncheckReuseBox is called, as both use frmYesNoAbort unchecked.
 */
#include "ui/yes_no_abort.h"


#include "ui/dialog_look.h"

namespace kav::ui {

// Not owned here: Program sets it to its instance and clears it before the form is destroyed.
TfrmYesNoAbort* frmYesNoAbort = nullptr;
ModalResult RememberedAnswer = mrAbort;

namespace {

// Plain text format shows a text that looks like markup as it is.
QLabel* MakeLine(QWidget* parent, const char* name, const char* text, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);  // a long line is cut at the right edge
  label->setGeometry(16, top, 361, 13);
  return label;
}

TBitBtn* MakeButton(QWidget* parent, BitBtnKind kind, const char* name, int left) {
  auto* button = new TBitBtn(kind, parent);
  button->setObjectName(name);
  button->setGeometry(left, 108, 75, 25);
  return button;
}

}  // namespace

TfrmYesNoAbort::TfrmYesNoAbort(QWidget* parent) : TModalDialog(parent) {
  setObjectName("frmYesNoAbort");
  setWindowTitle("Error");
  // The box's text beside its tick mark, and the longest line the directory
  // walker asks with.
  setFont(FittedDialogFont(
      {{"Do not show this message again - use current choice as default", 349},
       {"Click Yes to process it, No to skip it, or Abort to cancel the scanning process.", 361}}));
  setFixedSize(399, 142);

  Label1 = MakeLine(this, "Label1", "Line1", 12);
  Label2 = MakeLine(this, "Label2", "Line2", 32);
  cbNotAgain = new QCheckBox("Do not show this message again - use current choice as default", this);
  cbNotAgain->setObjectName("cbNotAgain");
  cbNotAgain->setGeometry(16, 76, 369, 17);
  // The three buttons are 75 wide with gaps of 39, which leaves 48 free at both sides of the 399
  // wide form.
  BitBtn1 = MakeButton(this, BitBtnKind::bkYes, "BitBtn1", 48);
  BitBtn2 = MakeButton(this, BitBtnKind::bkNo, "BitBtn2", 162);
  BitBtn3 = MakeButton(this, BitBtnKind::bkAbort, "BitBtn3", 276);
  Label3 = MakeLine(this, "Label3", "Line3", 52);

  setTabOrder(cbNotAgain, BitBtn1);
  setTabOrder(BitBtn1, BitBtn2);
  setTabOrder(BitBtn2, BitBtn3);
  // With the tick box focused, Enter goes to the default button, Yes.
  cbNotAgain->setFocus();

  FormCreate();
}

void TfrmYesNoAbort::FormCreate() {
  RememberedAnswer = mrAbort;
  cbNotAgain->setChecked(false);
}

// Runs after ShowModal has placed the form, so the first move replaces its centring. On later
// showings ShowModal has already restored the last position.
void TfrmYesNoAbort::showEvent(QShowEvent* event) {
  // First shown at its designed place on the screen, not centred; later
  // where the user left it.
  if (!shown_) move(235, 268);
  shown_ = true;
  TModalDialog::showEvent(event);
}

// Closing the window yields mrCancel, which is remembered and returned like the other answers, so
// callers must expect four values.
ModalResult AskYesNoAbort(std::string_view caption, std::string_view line1,
                          std::string_view line2, std::string_view line3) {
  TfrmYesNoAbort& form = *frmYesNoAbort;
  // A tick made in the prompt counts from the next ask: ticking and clicking No returns mrNo now,
  // and mrNo again without a showing.
  if (form.cbNotAgain->isChecked()) return RememberedAnswer;
  form.setWindowTitle(ShownText(caption));
  form.Label1->setText(ShownText(line1));
  form.Label2->setText(ShownText(line2));
  form.Label3->setText(ShownText(line3));
  RememberedAnswer = form.ShowModal();
  return RememberedAnswer;
}

void UncheckReuseBox() { frmYesNoAbort->cbNotAgain->setChecked(false); }

}  // namespace kav::ui
