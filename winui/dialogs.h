// The four dialogs of the Win32 window: confirm replacement, the Yes/No/Abort
// prompt for read-only files, the directory picker and the about box. Each
// is created once, hidden, and shown modally for every question.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "winui/toolkit.h"

namespace kav {
struct RunState;
}

namespace kav::winui {

// Asks about one occurrence while "Confirmation" is on. "Abort" also sets
// the run's stop request and "Yes always" switches confirmation off for the
// rest of the run.
class TConfirmReplaceDlg : public ModalDialog {
 public:
  TConfirmReplaceDlg(RunState& state, HWND owner);
  ModalResult Ask(std::string_view path, std::int32_t line_number, std::string_view line_before,
                  std::string_view line_after);

  HWND Label5, LFilename, Label6, LLineNumber, Label1, Label2, Label3, Label4, BitBtn1,
      YToAllButton, BitBtn2, BitBtn3;

 protected:
  void Command(int id, int code, HWND control) override;

 private:
  RunState& state_;
};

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
  void Command(int id, int code, HWND control) override;
};

// Picks the directory of a run from the drives and the folder tree. The open
// directory is the program's current directory, and stays so between
// showings.
class TOpenDirectoryDlg : public ModalDialog {
 public:
  explicit TOpenDirectoryDlg(HWND owner);
  // The open directory ("C:\WORK\SRC").
  const std::wstring& Directory() const { return directory_; }

  HWND Label1, DirectoryName, Label2, DirectoryListBox1, Label3, FileListBox1, Label4, DriveComboBox1, OKBtn,
      CancelBtn, BitBtn1;

 protected:
  void Command(int id, int code, HWND control) override;

 private:
  // Makes `path` the open and current directory; raises EInOutError and
  // changes nothing when it cannot be entered.
  void Open(const std::wstring& path);
  void Fill();

  std::wstring directory_;
  std::vector<std::wstring> entries_;  // the path of each line of the directory list
};

// Product, version, usage and the maker's links.
class TfmAbout : public ModalDialog {
 public:
  explicit TfmAbout(HWND owner);
  ~TfmAbout() override;

  HWND Image1, Label1, LVersion, Memo1, bnWebPage, bnSendEMail, bnOk;

 protected:
  void Command(int id, int code, HWND control) override;

 private:
  HBITMAP logo_ = nullptr;
  HFONT title_font_ = nullptr;
};

}  // namespace kav::winui
