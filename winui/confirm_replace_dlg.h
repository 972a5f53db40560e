// The confirm replacement dialog of kav.exe, shown once per occurrence while
// "Confirmation" is on; created once, hidden, and shown modally for each.
#pragma once

#include <cstdint>
#include <string_view>

#include "winui/toolkit.h"

namespace kav::winui {

// Asks about one occurrence while "Confirmation" is on. "Abort" answers
// mrAbort (the run stops), "Yes always" mrAll (confirmation goes off for the
// rest of the run); the run acts on the answer.
class TConfirmReplaceDlg : public ModalDialog {
 public:
  explicit TConfirmReplaceDlg(HWND owner);
  ModalResult Ask(std::string_view path, std::int32_t line_number, std::string_view line_before,
                  std::string_view line_after);

  HWND Label5, LFilename, Label6, LLineNumber, Label1, Label2, Label3, Label4, BitBtn1,
      YToAllButton, BitBtn2, BitBtn3;

 protected:
  void DpiChanged() override;
};

}  // namespace kav::winui
