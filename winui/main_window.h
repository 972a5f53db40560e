// The main window on Win32: the controls of the form, made from
// window/form_layout.h, and its dialogs; what they do is window/main_form.h,
// shared with the Qt window.
#pragma once

#include <array>
#include <bitset>
#include <functional>
#include <string>
#include <string_view>

#include "window/main_form.h"
#include "winui/toolkit.h"

#include <commctrl.h>

namespace kav {
struct RunState;
}

namespace kav::winui {

class TForm1 : public Form, private window::FormView, public window::MainForm {
 public:
  // How the window reaches the dialogs; set by the program start.
  struct Dialogs {
    std::function<void()> select_directory;  // Select: the directory picker
    std::function<void()> about;             // Help: the about box
    std::function<ModalResult(std::string_view path, std::int32_t line_number,
                              std::string_view line_before, std::string_view line_after)>
        confirm_replacement;
    std::function<ModalResult(std::string_view caption, std::string_view line1,
                              std::string_view line2, std::string_view line3)>
        ask_yes_no_abort;
    std::function<void()> uncheck_reuse_box;
  };

  explicit TForm1(RunState& state);
  ~TForm1() override;

  void SetDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }
  // Shows the window in the middle of the screen (its first showing).
  void CentreAndShow();

  void DirButtonClick();
  void HelpClick();
  void bnCloseClick();

  // Controls. The tool buttons, separators and frames are no windows of
  // their own; cbRegex is null in a build without regular expressions.
  HWND LDirectory, LWildCard, cbRecurse, DirButton, Memo1, SRText, LFileName, LNbReplacedInFile,
      LCurrentFile, Label1, Label2, Label3, LRunning, Label4, LTotalReplaced, LConfirm, LoadButton, SaveButton,
      cbCase, LNbPairs, Label5, cbWholeWord, Label6, LNBFoundInFile, Label7, LTotalFound,
      cbSimulate, ToolBar1, ToolBar2, cbRegex, cbAllOrNothing;
  // The window of a control of the form (a tool button's: its tool bar).
  HWND ControlHandle(window::Control control) const;

  bool PreTranslate(MSG& msg) override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  void Command(int id, int code, HWND control) override;
  COLORREF LabelColour(HWND label) override;
  void DpiChanged() override;

 private:
  void CreateControls();
  void MakeControl(const window::ControlRow& row);
  void AddToolButtons();
  void Click(window::Control control);

  // FormView.
  std::string EditText(window::Edit edit) override;
  bool IsChecked(window::Check check) override;
  void ShowLabel(window::Label label, std::string_view text) override;
  void ShowStatusEnabled(bool enabled) override;
  void EnableTool(window::Tool tool, bool enabled) override;
  std::string EditorText() override;
  void ReplaceEditorText(std::string_view text) override;
  void PumpOneMessage() override;
  void Inform(std::string_view text) override;
  bool ChooseFile(window::FileDialog dialog, std::string* path) override;
  ModalResult AskConfirmation(std::string_view path, std::int32_t line_number,
                              std::string_view line_before, std::string_view line_after) override;
  ModalResult AskReadOnly(std::string_view caption, std::string_view line1,
                          std::string_view line2, std::string_view line3) override;
  void ClearReuseBox() override;
  bool IsOptionChecked(window::Option option) override;
  void EnableControl(window::Control control, bool enabled) override;
  void SetHint(window::Control control, std::string_view hint) override;
  bool AskYesNo(std::string_view question) override;
  window::PreviewAnswer ShowPreview(window::PreviewText& diff, std::string_view summary) override;

  RunState& state_;
  Dialogs dialogs_;
  HIMAGELIST ImageList1 = nullptr;
  std::array<HWND, window::kControlCount> made_{};
  bool filling_editor_ = false;
  // Which tool buttons are available: a key of one that is not does nothing.
  std::bitset<window::kControlCount> tool_enabled_;
  // The tool buttons' hints, as the tool bar asks for them, and captions.
  std::array<std::wstring, window::kControlCount> tool_hints_;
  std::array<std::wstring, window::kControlCount> tool_captions_;
  // The file each file dialog shows next: "*.TXT", then the last chosen.
  std::wstring open_name_ = L"*.TXT";
  std::wstring save_name_ = L"*.TXT";
};

// The one instance, created first at program start.
extern TForm1* Form1;

}  // namespace kav::winui
