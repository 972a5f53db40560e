/*
 * Puts a question of three text lines to the user and returns the answer, or repeats the last
 * answer without showing the window while the box is ticked. The constructor builds the window
 * once; each ask only replaces the texts and shows it again.
 */
#include "winui/yes_no_abort.h"

namespace kav::winui {

namespace {

// A long line is cut off at the label's edge, not wrapped, and an "&" in it shows as itself.
constexpr DWORD kValue = SS_LEFTNOWORDWRAP | SS_NOPREFIX;

}  // namespace

TfrmYesNoAbort::TfrmYesNoAbort(HWND owner) {
  CreateForm(L"Error", 399, 142, owner);
  Label1 = Add(L"STATIC", "Line1", kValue, 16, 12, 361, 13);
  Label2 = Add(L"STATIC", "Line2", kValue, 16, 32, 361, 13);
  Label3 = Add(L"STATIC", "Line3", kValue, 16, 52, 361, 13);
  cbNotAgain = Add(L"BUTTON", "Do not show this message again - use current choice as default",
                   BS_AUTOCHECKBOX | WS_TABSTOP, 16, 76, 369, 17);
  BitBtn1 = AddAnswer(window::kPromptButtons[0], 48, 108, 75, 25);
  BitBtn2 = AddAnswer(window::kPromptButtons[1], 162, 108, 75, 25);
  BitBtn3 = AddAnswer(window::kPromptButtons[2], 276, 108, 75, 25);
  // Must follow the AddAnswer calls, since it uses their handles.
  DpiChanged();  // the buttons' pictures
  FitFont();
  FormCreate();
}

void TfrmYesNoAbort::FormCreate() {
  RememberedAnswer = mrAbort;
  UncheckReuseBox();
}

void TfrmYesNoAbort::UncheckReuseBox() { SendMessageW(cbNotAgain, BM_SETCHECK, BST_UNCHECKED, 0); }

ModalResult TfrmYesNoAbort::AskYesNoAbort(std::string_view caption, std::string_view line1,
                                          std::string_view line2, std::string_view line3) {
  // Sees the tick left by an earlier showing, as this one has not begun.
  if (SendMessageW(cbNotAgain, BM_GETCHECK, 0, 0) == BST_CHECKED) return RememberedAnswer;
  SetCaption(caption);
  SetWindowTextW(Label1, Wide(line1).c_str());
  SetWindowTextW(Label2, Wide(line2).c_str());
  SetWindowTextW(Label3, Wide(line3).c_str());
  RememberedAnswer = ShowModal();
  return RememberedAnswer;
}

void TfrmYesNoAbort::FirstPlace() {
  // SWP_NOSIZE makes the two zeros ignored; at 192 dpi the place is 470, 536.
  SetWindowPos(Handle(), nullptr, Scale(235), Scale(268), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmYesNoAbort::DpiChanged() {
  SetPicture(BitBtn1, Picture::kYes, Scale(16));
  SetPicture(BitBtn2, Picture::kNo, Scale(16));
  SetPicture(BitBtn3, Picture::kAbort, Scale(16));
}

}  // namespace kav::winui
