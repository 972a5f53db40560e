// The about box of kav.exe.
#pragma once


#include "winui/toolkit.h"

namespace kav::winui {

// Product, version, usage and the maker's links.
class TfmAbout : public ModalDialog {
 public:
  explicit TfmAbout(HWND owner);

  HWND Image1, Label1, LVersion, Memo1, bnWebPage, bnSendEMail, bnOk;

 protected:
  void AnswerClick(int index) override;
  void DpiChanged() override;

 private:
  void FitUsageFont();

  GdiObject<HBITMAP> logo_{nullptr};
  GdiObject<HFONT> usage_font_{nullptr};
  GdiObject<HFONT> title_font_{nullptr};
};

}  // namespace kav::winui
