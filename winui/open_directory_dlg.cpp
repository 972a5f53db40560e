#include "winui/open_directory_dlg.h"

#include <algorithm>
#include <iterator>

#include "engine/errors.h"
#include "platform/env.h"

namespace kav::winui {

namespace {

enum : int { kDirectoryList = 11, kDrives };

}  // namespace

TOpenDirectoryDlg::TOpenDirectoryDlg(HWND owner) {
  CreateForm(L"Open Directory", 433, 256, owner);
  // Tab visits OK, Cancel, the directories, the drives, then Help.
  Label1 = AddLabel("Directory name :", 8, 8, 94, 13, true);
  DirectoryName = Add(L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 8, 24, 417, 13, 0, 0, true);
  OKBtn = AddAnswer(kOkButton, 67, 224, 77, 27);
  CancelBtn = AddAnswer(kCancelButton, 171, 224, 77, 27);
  Label2 = AddLabel("Directories :", 8, 48, 70, 13, true);
  DirectoryListBox1 = Add(L"LISTBOX", "", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, 8, 64, 217,
                          145, kDirectoryList, WS_EX_CLIENTEDGE, true);
  Label4 = AddLabel("Drives :", 232, 176, 45, 13, true);
  DriveComboBox1 = Add(L"COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 232, 190, 193, 200, kDrives,
                       0, true);
  Label3 = AddLabel("Files (not selectable) :", 232, 48, 127, 13, true);
  FileListBox1 = Add(L"LISTBOX", "", LBS_SORT | LBS_NOINTEGRALHEIGHT | WS_VSCROLL, 232, 64, 193, 105, 0,
                     WS_EX_CLIENTEDGE);
  EnableWindow(FileListBox1, FALSE);
  // Help: no help topic is attached; a press does nothing.
  BitBtn1 = AddAnswer(kHelpButton, 277, 224, 89, 25, true);
  FitFont();
  DpiChanged();  // the buttons' pictures and the lines' height
  SetFirstFocus(DirectoryListBox1);
  wchar_t current[MAX_PATH * 4];
  const DWORD got = GetCurrentDirectoryW(static_cast<DWORD>(std::size(current)), current);
  directory_ = got && got < std::size(current) ? std::wstring(current, got) : std::wstring(L"C:\\");
  Fill();
}

void TOpenDirectoryDlg::Open(const std::wstring& path) {
  if (!SetCurrentDirectoryW(path.c_str())) {
    throw EInOutError(IoCodeFromWin32Error(GetLastError()), Utf8(path));
  }
  wchar_t current[MAX_PATH * 4];
  const DWORD got = GetCurrentDirectoryW(static_cast<DWORD>(std::size(current)), current);
  directory_ = got && got < std::size(current) ? std::wstring(current, got) : path;
  Fill();
}

void TOpenDirectoryDlg::Fill() {
  SetWindowTextW(DirectoryName, directory_.c_str());

  // The path from the drive's root down, one line per level, then the
  // subdirectories sorted without regard to case.
  SendMessageW(DirectoryListBox1, WM_SETREDRAW, FALSE, 0);
  SendMessageW(DirectoryListBox1, LB_RESETCONTENT, 0, 0);
  entries_.clear();
  std::size_t level = 0, start = 0;
  int open_line = 0;
  while (start < directory_.size()) {
    std::size_t end = directory_.find(L'\\', start);
    if (end == std::wstring::npos) end = directory_.size();
    std::wstring path = directory_.substr(0, level == 0 ? std::min(end + 1, directory_.size()) : end);
    if (level == 0 && path.back() != L'\\') path += L'\\';
    const std::wstring name = level == 0 ? path : directory_.substr(start, end - start);
    open_line = static_cast<int>(SendMessageW(DirectoryListBox1, LB_ADDSTRING, 0,
                                              reinterpret_cast<LPARAM>((std::wstring(level * 2, L' ') + name).c_str())));
    entries_.push_back(path);
    ++level;
    start = end + 1;
  }
  std::vector<std::wstring> subdirectories, files;
  const std::wstring base = directory_.back() == L'\\' ? directory_ : directory_ + L'\\';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((base + L'*').c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const DWORD attributes = found.dwFileAttributes;
      if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
      (attributes & FILE_ATTRIBUTE_DIRECTORY ? subdirectories : files).push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  const auto by_name = [](const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) < 0; };
  std::sort(subdirectories.begin(), subdirectories.end(), by_name);
  for (const std::wstring& name : subdirectories) {
    SendMessageW(DirectoryListBox1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>((std::wstring(level * 2, L' ') + name).c_str()));
    entries_.push_back(base + name);
  }
  SendMessageW(DirectoryListBox1, LB_SETCURSEL, open_line, 0);
  SendMessageW(DirectoryListBox1, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(DirectoryListBox1, nullptr, TRUE);

  SendMessageW(FileListBox1, LB_RESETCONTENT, 0, 0);
  for (const std::wstring& name : files) SendMessageW(FileListBox1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));

  // The drives the system reports, in the order of their letters.
  SendMessageW(DriveComboBox1, CB_RESETCONTENT, 0, 0);
  wchar_t drives[512];
  const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(drives)), drives);
  for (const wchar_t* drive = drives; length && length < std::size(drives) && *drive; drive += lstrlenW(drive) + 1) {
    std::wstring letter(drive, 2);
    const int index = static_cast<int>(SendMessageW(DriveComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(letter.c_str())));
    if (_wcsnicmp(letter.c_str(), directory_.c_str(), 2) == 0) SendMessageW(DriveComboBox1, CB_SETCURSEL, index, 0);
  }
}

void TOpenDirectoryDlg::Command(int id, int code, HWND /*control*/) {
  if (id == kDirectoryList && code == LBN_DBLCLK) {
    const LRESULT line = SendMessageW(DirectoryListBox1, LB_GETCURSEL, 0, 0);
    if (line >= 0 && static_cast<std::size_t>(line) < entries_.size()) Open(entries_[static_cast<std::size_t>(line)]);
    return;
  }
  if (id == kDrives && code == CBN_SELCHANGE) {
    const LRESULT index = SendMessageW(DriveComboBox1, CB_GETCURSEL, 0, 0);
    wchar_t letter[8] = {};
    if (index >= 0 && SendMessageW(DriveComboBox1, CB_GETLBTEXTLEN, index, 0) < 7) {
      SendMessageW(DriveComboBox1, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(letter));
    }
    // The directory the system keeps for that drive.
    wchar_t full[MAX_PATH * 4];
    const DWORD got = GetFullPathNameW(letter, static_cast<DWORD>(std::size(full)), full, nullptr);
    try {
      Open(got && got < std::size(full) ? std::wstring(full, got) : std::wstring(letter) + L"\\");
    } catch (...) {
      Fill();  // the drive box shows the open directory's drive again
      throw;
    }
  }
}

void TOpenDirectoryDlg::DpiChanged() {
  SendMessageW(DirectoryListBox1, LB_SETITEMHEIGHT, 0, Scale(16));
  SetPicture(OKBtn, Picture::kOk, Scale(16));
  SetPicture(CancelBtn, Picture::kCancel, Scale(16));
  SetPicture(BitBtn1, Picture::kHelp, Scale(16));
}

}  // namespace kav::winui
