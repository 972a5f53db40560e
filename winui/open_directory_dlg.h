// The directory picker of kav.exe: the drives and the folder tree.
#pragma once

#include <string>
#include <vector>

#include "winui/toolkit.h"

namespace kav::winui {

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
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  void Command(int id, int code, HWND control) override;
  void DpiChanged() override;

 private:
  // Makes `path` the open and current directory; raises EInOutError and
  // changes nothing when it cannot be entered.
  void Open(const std::wstring& path);
  void Fill();
  // Draws a line of the directory list or of the drive box: its picture,
  // then its text.
  void DrawEntry(const DRAWITEMSTRUCT& item);

  GdiObject<HFONT> file_font_{nullptr};  // the file list's own: Arial, not bold
  std::wstring directory_;
  std::vector<std::wstring> entries_;  // the path of each line of the directory list
};

}  // namespace kav::winui
