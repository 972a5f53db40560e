#include "winui/confirm_replace_dlg.h"

#include <string>

namespace kav::winui {

namespace {

constexpr DWORD kValue = SS_LEFTNOWORDWRAP | SS_NOPREFIX;

}  // namespace

TConfirmReplaceDlg::TConfirmReplaceDlg(HWND owner) {
  CreateForm(L"Confirm replacement", 592, 198, owner);
  // Tab visits Yes, No, Abort, then Yes always. "Abort" (BitBtn3Click)
  // answers mrAbort and the run stops; "Yes always" (YToAllButtonClick)
  // answers mrAll and no more is asked in this run.
  const auto& buttons = window::kConfirmButtons;
  BitBtn1 = AddAnswer(buttons[0], 106, 162, 75, 25);
  BitBtn2 = AddAnswer(buttons[1], 310, 162, 75, 25);
  BitBtn3 = AddAnswer(buttons[2], 412, 162, 75, 25);
  YToAllButton = AddAnswer(buttons[3], 208, 162, 73, 25);
  Label5 = AddLabel("Filename :", 12, 6, 59, 13, true);
  LFilename = Add(L"STATIC", "<empty>", kValue, 96, 6, 487, 13);
  Label6 = AddLabel("Line number :", 12, 24, 78, 13, true);
  LLineNumber = Add(L"STATIC", "0", kValue, 96, 24, 73, 13);
  Label1 = AddLabel("Replace this string :", 12, 54, 115, 13, true);
  Label2 = Add(L"STATIC", "<empty>", kValue, 12, 78, 565, 13);
  Label3 = AddLabel("With this string :", 12, 108, 94, 13, true);
  Label4 = Add(L"STATIC", "<empty>", kValue, 12, 132, 565, 13);
  DpiChanged();  // the buttons' pictures
  AddFrame(6, 72, 577, 25);   // Bevel2
  AddFrame(6, 126, 577, 25);  // Bevel1
  FitFont();
}

ModalResult TConfirmReplaceDlg::Ask(std::string_view path, std::int32_t line_number, std::string_view line_before,
                                    std::string_view line_after) {
  SetWindowTextW(LFilename, Wide(path).c_str());
  FitToText(LFilename);
  SetWindowTextW(LLineNumber, std::to_wstring(line_number).c_str());
  FitToText(LLineNumber);
  SetWindowTextW(Label2, Wide(line_before).c_str());
  SetWindowTextW(Label4, Wide(line_after).c_str());
  return ShowModal();
}

void TConfirmReplaceDlg::DpiChanged() {
  SetPicture(BitBtn1, Picture::kYes, Scale(16));
  SetPicture(BitBtn2, Picture::kNo, Scale(16));
  SetPicture(BitBtn3, Picture::kAbort, Scale(16));
}

}  // namespace kav::winui
