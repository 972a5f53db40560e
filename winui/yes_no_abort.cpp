#include "winui/yes_no_abort.h"

namespace kav::winui {

namespace {

enum : int { kYes = 10, kAbort };

constexpr DWORD kValue = SS_LEFTNOWORDWRAP | SS_NOPREFIX;

}  // namespace

TfrmYesNoAbort::TfrmYesNoAbort(HWND owner) {
  CreateForm(L"Error", 399, 142, owner);
  Label1 = Add(L"STATIC", "Line1", kValue, 16, 12, 361, 13);
  Label2 = Add(L"STATIC", "Line2", kValue, 16, 32, 361, 13);
  Label3 = Add(L"STATIC", "Line3", kValue, 16, 52, 361, 13);
  cbNotAgain = Add(L"BUTTON", "Do not show this message again - use current choice as default",
                   BS_AUTOCHECKBOX | WS_TABSTOP, 16, 76, 369, 17);
  BitBtn1 = Add(L"BUTTON", "&Yes", BS_DEFPUSHBUTTON | WS_TABSTOP, 48, 108, 75, 25, kYes);
  BitBtn2 = Add(L"BUTTON", "&No", BS_PUSHBUTTON | WS_TABSTOP, 162, 108, 75, 25, IDCANCEL);
  BitBtn3 = Add(L"BUTTON", "Abort", BS_PUSHBUTTON | WS_TABSTOP, 276, 108, 75, 25, kAbort);
  DpiChanged();  // the buttons' pictures
  FitFont();
  default_id_ = kYes;
  FormCreate();
}

void TfrmYesNoAbort::FormCreate() {
  RememberedAnswer = mrAbort;
  UncheckReuseBox();
}

void TfrmYesNoAbort::UncheckReuseBox() { SendMessageW(cbNotAgain, BM_SETCHECK, BST_UNCHECKED, 0); }

ModalResult TfrmYesNoAbort::AskYesNoAbort(std::string_view caption, std::string_view line1,
                                          std::string_view line2, std::string_view line3) {
  if (SendMessageW(cbNotAgain, BM_GETCHECK, 0, 0) == BST_CHECKED) return RememberedAnswer;
  SetCaption(caption);
  SetWindowTextW(Label1, Wide(line1).c_str());
  SetWindowTextW(Label2, Wide(line2).c_str());
  SetWindowTextW(Label3, Wide(line3).c_str());
  RememberedAnswer = ShowModal();
  return RememberedAnswer;
}

void TfrmYesNoAbort::Command(int id, int code, HWND /*control*/) {
  if (code != BN_CLICKED) return;
  if (id == kYes) SetModalResult(mrYes);
  if (id == IDCANCEL) SetModalResult(mrNo);  // No, and Esc
  if (id == kAbort) SetModalResult(mrAbort);
}

void TfrmYesNoAbort::DpiChanged() {
  SetPicture(BitBtn1, Picture::kYes, Scale(16));
  SetPicture(BitBtn2, Picture::kNo, Scale(16));
  SetPicture(BitBtn3, Picture::kAbort, Scale(16));
}

}  // namespace kav::winui
