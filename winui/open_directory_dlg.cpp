/*
 * Lets the user walk the disk in a modal dialog with a directory tree, a drive box and a greyed
 * list of the open directory's files. A double click on a directory or a choice of drive goes
 * through Command to Open, which changes the process's current directory and then has Fill rebuild
 * the three lists from directory_. Fill keeps entries_ in step with the directory lines, so a
 * line's index finds its full path. The kind of picture stored as each line's item data is what
 * DrawEntry later hands to DrawPicture. The controls must all exist before DpiChanged and Fill
 * run, as both send messages to them.
 */
#include "winui/open_directory_dlg.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "engine/errors.h"
#include "platform/env.h"

namespace kav::winui {

namespace {

enum : int { kDirectoryList = 11, kDrives };

// What the picture of a line shows.
enum Kind : LPARAM { kOpenFolder, kFolder, kFloppy, kHardDisk, kNetwork, kCdRom, kRamDisk };

// Takes a letter with its colon, such as "D:", and adds the backslash because GetDriveTypeW wants
// a root path. Fixed disks, and drives whose type can't be told, fall to the default.
Kind DriveKind(const std::wstring& letter) {
  switch (GetDriveTypeW((letter + L"\\").c_str())) {
    case DRIVE_REMOVABLE: return kFloppy;
    case DRIVE_REMOTE: return kNetwork;
    case DRIVE_CDROM: return kCdRom;
    case DRIVE_RAMDISK: return kRamDisk;
    default: return kHardDisk;
  }
}

// Draws the 16 x 16 picture of `kind` with its top left at x, y; `s` scales
// a design length to the DPI.
template <class Scaled>
void DrawPicture(HDC dc, Kind kind, int x, int y, Scaled s) {
  // Each part's pen and brush, given back when the next is chosen.
  std::optional<PenAndBrush> look;
  auto pen_brush = [dc, &look](COLORREF line, COLORREF fill) {
    look.reset();
    look.emplace(dc, line, 1, fill);
  };
  // Scales the corners, not the width and height, so parts that share an edge still meet after
  // rounding. Rectangle leaves out the right and bottom edges: unscaled, box(1, 5, 15, 14) covers
  // columns 1 to 14 and rows 5 to 13.
  auto box = [&](int left, int top, int right, int bottom) {
    Rectangle(dc, x + s(left), y + s(top), x + s(right), y + s(bottom));
  };
  switch (kind) {
    case kOpenFolder:
    case kFolder: {
      pen_brush(RGB(128, 128, 0), RGB(255, 255, 128));
      box(1, 3, 8, 6);  // the tab
      box(1, 5, 15, 14);
      if (kind == kOpenFolder) {  // the front, opened
        pen_brush(RGB(128, 128, 0), RGB(255, 255, 0));
        POINT front[] = {{x + s(4), y + s(8)}, {x + s(16), y + s(8)}, {x + s(13), y + s(14)}, {x + s(1), y + s(14)}};
        Polygon(dc, front, 4);
      }
      break;
    }
    case kFloppy:
      pen_brush(RGB(0, 0, 0), RGB(64, 64, 64));
      box(2, 1, 14, 15);
      pen_brush(RGB(128, 128, 128), RGB(192, 192, 192));
      box(5, 1, 11, 6);  // the shutter
      pen_brush(RGB(255, 255, 255), RGB(255, 255, 255));
      box(4, 9, 12, 15);  // the label
      break;
    case kHardDisk:
    case kNetwork:
      pen_brush(RGB(64, 64, 64), RGB(192, 192, 192));
      box(1, 5, 15, 11);
      pen_brush(RGB(0, 128, 0), RGB(0, 255, 0));
      box(11, 7, 13, 9);  // the light
      // Drawn after the disk body, so a network drive is the hard disk picture with a cable added.
      if (kind == kNetwork) {  // the cable below
        pen_brush(RGB(0, 0, 0), RGB(0, 0, 0));
        box(7, 11, 9, 14);
        box(2, 14, 14, 15);
      }
      break;
    case kCdRom:
      pen_brush(RGB(64, 64, 64), RGB(224, 224, 224));
      Ellipse(dc, x + s(1), y + s(1), x + s(15), y + s(15));
      pen_brush(RGB(64, 64, 64), RGB(255, 255, 255));
      Ellipse(dc, x + s(6), y + s(6), x + s(10), y + s(10));
      break;
    case kRamDisk:
      pen_brush(RGB(0, 0, 0), RGB(0, 96, 0));
      box(1, 4, 15, 12);
      pen_brush(RGB(192, 160, 0), RGB(255, 215, 0));
      // Legs start at 2, 5, 8 and 11, each two units wide, so the last ends at 13, inside the
      // chip's right edge at 15.
      for (int leg = 2; leg < 14; leg += 3) box(leg, 12, leg + 2, 15);
      break;
  }
}

}  // namespace

TOpenDirectoryDlg::TOpenDirectoryDlg(HWND owner) {
  CreateForm(L"Open Directory", 433, 256, owner);
  // Tab visits OK, Cancel, the directories, the drives, then Help.
  Label1 = AddLabel("Directory name :", 8, 8, 94, 13, true);
  DirectoryName = Add(L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 8, 24, 417, 13, 0, 0, true);
  OKBtn = AddAnswer(kOkButton, 67, 224, 77, 27);
  CancelBtn = AddAnswer(kCancelButton, 171, 224, 77, 27);
  Label2 = AddLabel("Directories :", 8, 48, 70, 13, true);
  // Without LBS_SORT the lines stay in the order Fill adds them, which the match with entries_
  // relies on. LBS_HASSTRINGS makes the owner-drawn list keep the text that DrawEntry asks back.
  DirectoryListBox1 = Add(L"LISTBOX", "",
                          LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL |
                              WS_TABSTOP,
                          8, 64, 217, 145, kDirectoryList, WS_EX_CLIENTEDGE, true);
  Label4 = AddLabel("Drives :", 232, 176, 45, 13, true);
  // The height of 200 takes in the dropped-down list; the closed box gets its height from the item
  // height set in DpiChanged.
  DriveComboBox1 = Add(L"COMBOBOX", "", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP,
                       232, 190, 193, 200, kDrives, 0, true);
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
  // On success the call returns the length without the final null; 0 means failure, and a value
  // not below the buffer size means it didn't fit. The fallback also keeps directory_ from being
  // empty, which Fill needs for its back().
  directory_ = got && got < std::size(current) ? std::wstring(current, got) : std::wstring(L"C:\\");
  Fill();
}

// Throws EInOutError if the directory can't be entered; directory_ and the lists then still show
// the previous one.
void TOpenDirectoryDlg::Open(const std::wstring& path) {
  if (!SetCurrentDirectoryW(path.c_str())) {
    throw EInOutError(IoCodeFromWin32Error(GetLastError()), Utf8(path));
  }
  wchar_t current[MAX_PATH * 4];
  const DWORD got = GetCurrentDirectoryW(static_cast<DWORD>(std::size(current)), current);
  // Reads the directory back so that directory_ holds the full path as the system gives it, with
  // `path` itself as the fallback.
  directory_ = got && got < std::size(current) ? std::wstring(current, got) : path;
  // `path` may refer to an element of entries_, which Fill clears, so it must not be used after
  // this call.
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
  // For "C:\Work\Src" the turns start at 0, 3 and 8 and store "C:\", "C:\Work" and "C:\Work\Src",
  // shown as "C:\", "Work" and "Src" with 0, 2 and 4 leading blanks. For "C:\" alone, start
  // reaches the size after one turn.
  while (start < directory_.size()) {
    std::size_t end = directory_.find(L'\\', start);
    if (end == std::wstring::npos) end = directory_.size();
    // Only the root keeps its backslash: "C:" alone would mean the current directory of that
    // drive, not its root.
    std::wstring path = directory_.substr(0, level == 0 ? std::min(end + 1, directory_.size()) : end);
    if (level == 0 && path.back() != L'\\') path += L'\\';
    const std::wstring name = level == 0 ? path : directory_.substr(start, end - start);
    open_line = static_cast<int>(SendMessageW(DirectoryListBox1, LB_ADDSTRING, 0,
                                              reinterpret_cast<LPARAM>((std::wstring(level * 2, L' ') + name).c_str())));
    SendMessageW(DirectoryListBox1, LB_SETITEMDATA, open_line, kOpenFolder);
    entries_.push_back(path);
    ++level;
    start = end + 1;
  }
  std::vector<std::wstring> subdirectories, files;
  // A root already ends in a backslash, so none is added twice before the search pattern and the
  // names.
  const std::wstring base = directory_.back() == L'\\' ? directory_ : directory_ + L'\\';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((base + L'*').c_str(), &found);
  // If the search can't start, both name lists stay empty and the tree shows just the path down to
  // the open directory.
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // In a do-while loop, continue goes on to the condition, so the next entry is still fetched.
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
    const LRESULT line = SendMessageW(DirectoryListBox1, LB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>((std::wstring(level * 2, L' ') + name).c_str()));
    SendMessageW(DirectoryListBox1, LB_SETITEMDATA, static_cast<WPARAM>(line), kFolder);
    // Pushed once per added line, in the same order, to keep entries_ parallel to the list.
    entries_.push_back(base + name);
  }
  // After the first loop open_line is the deepest level's line, the open directory itself.
  SendMessageW(DirectoryListBox1, LB_SETCURSEL, open_line, 0);
  SendMessageW(DirectoryListBox1, WM_SETREDRAW, TRUE, 0);
  // Turning redrawing on again doesn't repaint what changed meanwhile, so the whole list is
  // invalidated.
  InvalidateRect(DirectoryListBox1, nullptr, TRUE);

  SendMessageW(FileListBox1, LB_RESETCONTENT, 0, 0);
  for (const std::wstring& name : files) SendMessageW(FileListBox1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));

  // The drives the system reports, in the order of their letters.
  SendMessageW(DriveComboBox1, CB_RESETCONTENT, 0, 0);
  wchar_t drives[512];
  const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(drives)), drives);
  // The buffer holds null-terminated roots one after another, ended by an empty string: "C:\",
  // "D:\", "". Each step skips one string and its null; a failed call or a buffer too small skips
  // the loop.
  for (const wchar_t* drive = drives; length && length < std::size(drives) && *drive; drive += lstrlenW(drive) + 1) {
    std::wstring letter(drive, 2);
    const int index = static_cast<int>(SendMessageW(DriveComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(letter.c_str())));
    SendMessageW(DriveComboBox1, CB_SETITEMDATA, index, DriveKind(letter));
    // Compares just the letter and colon, without regard to case. CB_SETCURSEL sends no
    // CBN_SELCHANGE, so selecting here doesn't lead back into Command.
    if (_wcsnicmp(letter.c_str(), directory_.c_str(), 2) == 0) SendMessageW(DriveComboBox1, CB_SETCURSEL, index, 0);
  }
}

void TOpenDirectoryDlg::Command(int id, int code, HWND /*control*/) {
  if (id == kDirectoryList && code == LBN_DBLCLK) {
    const LRESULT line = SendMessageW(DirectoryListBox1, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL gives a negative value when no line is selected, hence the test before the
    // index is made unsigned.
    if (line >= 0 && static_cast<std::size_t>(line) < entries_.size()) Open(entries_[static_cast<std::size_t>(line)]);
    return;
  }
  if (id == kDrives && code == CBN_SELCHANGE) {
    const LRESULT index = SendMessageW(DriveComboBox1, CB_GETCURSEL, 0, 0);
    wchar_t letter[8] = {};
    // The length excludes the null, so fewer than 7 characters fit the 8 of `letter` with room to
    // spare.
    if (index >= 0 && SendMessageW(DriveComboBox1, CB_GETLBTEXTLEN, index, 0) < 7) {
      SendMessageW(DriveComboBox1, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(letter));
    }
    // The directory the system keeps for that drive.
    wchar_t full[MAX_PATH * 4];
    const DWORD got = GetFullPathNameW(letter, static_cast<DWORD>(std::size(full)), full, nullptr);
    try {
      // A bare "D:" resolves to the directory last current on that drive; if that can't be had,
      // its root is opened.
      Open(got && got < std::size(full) ? std::wstring(full, got) : std::wstring(letter) + L"\\");
    } catch (...) {
      // The box already shows the newly chosen drive when Open fails, for example for a drive with
      // no disk in it. directory_ is unchanged, so Fill selects the old drive before the error
      // goes on to the caller.
      Fill();  // the drive box shows the open directory's drive again
      throw;
    }
  }
}

LRESULT TOpenDirectoryDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MEASUREITEM: {  // sent while the lists are made; DpiChanged sets them again
      reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->itemHeight = static_cast<UINT>(Scale(16));
      return TRUE;
    }
    case WM_DRAWITEM:
      DrawEntry(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_CTLCOLORLISTBOX:
      if (reinterpret_cast<HWND>(lparam) != FileListBox1) break;
      // The file list only shows: grey on the button face.
      SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_GRAYTEXT));
      SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  return ModalDialog::WindowProc(message, wparam, lparam);
}

// Draws a line of either the directory list or the drive box; they differ only in the messages
// that fetch the text. Drive names have no leading blanks, so they get the smallest indent.
void TOpenDirectoryDlg::DrawEntry(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  const bool selected = item.itemState & ODS_SELECTED;
  FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // An item of -1 stands for no item, as in an empty list or a box without a selection; the
  // background alone is painted.
  if (item.itemID == static_cast<UINT>(-1)) return;
  const bool list = item.hwndItem == DirectoryListBox1;
  const UINT text_message = list ? LB_GETTEXT : CB_GETLBTEXT;
  const LRESULT length = SendMessageW(item.hwndItem, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, item.itemID, 0);
  if (length < 0) return;
  // One character more than the length, as the control also writes the final null; the resize
  // below drops it.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(item.hwndItem, text_message, item.itemID, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  // A directory's level is told by its leading blanks: two per level.
  const std::size_t blanks = std::min(text.find_first_not_of(L' '), text.size());
  // The blanks become an indent in pixels: four blanks at 96 DPI give 2 + 2 * 8 = 18, so the
  // picture starts at 18 and the text at 18 + 16 + 4 = 38.
  text.erase(0, blanks);
  const int indent = Scale(2) + static_cast<int>(blanks / 2) * Scale(8);
  const int picture = Scale(16);
  const int top = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - picture) / 2;
  DrawPicture(dc, static_cast<Kind>(item.itemData), item.rcItem.left + indent, top, [this](int v) { return Scale(v); });
  RECT place = item.rcItem;
  place.left += indent + picture + Scale(4);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  // DT_NOPREFIX keeps an ampersand in a directory name from being taken as an underline mark.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &item.rcItem);
}

// Also called by the constructor, so sizes that depend on the DPI are set in one place.
void TOpenDirectoryDlg::DpiChanged() {
  SendMessageW(DirectoryListBox1, LB_SETITEMHEIGHT, 0, Scale(16));
  // Turns 8 points into pixels at the window's DPI: with Scale(96) at 96 this is 8 * 96 / 72,
  // rounded to 11; at 144 it is 16.
  file_font_.reset(ArialFont(MulDiv(8, Scale(96), 72), /*bold=*/false));
  SendMessageW(FileListBox1, WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(file_font_)), TRUE);
  SendMessageW(FileListBox1, LB_SETITEMHEIGHT, 0, Scale(14));
  SendMessageW(DriveComboBox1, CB_SETITEMHEIGHT, 0, Scale(16));
  // Index -1 means the closed box's own field; index 0 above sets the lines of the dropped-down
  // list.
  SendMessageW(DriveComboBox1, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Scale(16));
  SetPicture(OKBtn, Picture::kOk, Scale(16));
  SetPicture(CancelBtn, Picture::kCancel, Scale(16));
  SetPicture(BitBtn1, Picture::kHelp, Scale(16));
}

}  // namespace kav::winui
