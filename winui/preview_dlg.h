// The preview dialog on Win32: the unified diff a run would make, read-only
// and monospaced, removed and added lines tinted from the system's colours,
// a list of the changed files that jumps to each, and "Replace all",
// "Save diff..." and "Close" (Esc). Its text is window/preview_text.h's; it
// shows at most the first kPreviewShown bytes and says how much more there is.
#pragma once

#include <string_view>

#include "winui/diff_view.h"
#include "winui/toolkit.h"

namespace kav::window {
class PreviewText;
}

namespace kav::winui {

class TPreviewDlg : public ModalDialog {
 public:
  // ShowModal gives mrOk for "Replace all", mrCancel for "Close", Esc and
  // the close box.
  TPreviewDlg(HWND owner, window::PreviewText& diff, std::string_view summary);

  HWND LSummary, Label1, FileList, Label2, DiffView, LMore, bnReplaceAll, bnSaveDiff, bnClosePreview;
  TDiffView& View() { return view_; }

 protected:
  void AnswerClick(int index) override;
  void Command(int id, int code, HWND control) override;
  void DpiChanged() override;

 private:
  void SaveDiff();
  void JumpTo(int item);

  window::PreviewText& diff_;
  TDiffView view_;
};

}  // namespace kav::winui
