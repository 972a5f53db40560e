// The Yes/No/Abort prompt of kav.exe, asked before a read-only file is
// touched; created once, hidden, and shown modally for each ask.
#pragma once

#include <string_view>

#include "winui/toolkit.h"

namespace kav::winui {

// The prompt before a read-only file is touched. While its box "Do not show
// this message again - use current choice as default" is ticked, later asks
// return the answer given without showing anything.
class TfrmYesNoAbort : public ModalDialog {
 public:
  explicit TfrmYesNoAbort(HWND owner);
  void FormCreate();
  ModalResult AskYesNoAbort(std::string_view caption, std::string_view line1, std::string_view line2,
                            std::string_view line3);
  void UncheckReuseBox();

  HWND Label1, Label2, Label3, cbNotAgain, BitBtn1, BitBtn2, BitBtn3;
  ModalResult RememberedAnswer = mrAbort;

 protected:
  void DpiChanged() override;
  // First shown at its designed place on the screen, not centred.
  void FirstPlace() override;
};

}  // namespace kav::winui
