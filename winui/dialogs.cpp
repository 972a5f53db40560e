/*
 * Builds and answers the window's modal dialogs: the replacement question, the yes/no/abort
 * question, the directory picker and the about box. A constructor lays out the controls at design
 * coordinates, and their creation order is the Tab order. Command then turns clicks into a modal
 * result, and the two questions return what ShowModal gives. The replacement question also writes
 * RunState, while the picker moves the process's current directory and rebuilds its lists from it.
 */
#include "winui/dialogs.h"

#include <shellapi.h>

#include <algorithm>

#include "engine/errors.h"
#include "engine/run_state.h"
#include "platform/env.h"
#include "window/about_text.h"

namespace kav::winui {

namespace {

// Starts at 10 to stay clear of IDOK (1) and IDCANCEL (2), which reach the same Command methods.
enum : int { kYes = 10, kAbort, kYesAlways, kWebPage, kSendEMail, kHelpButton, kDirectoryList, kDrives };

// SS_NOPREFIX keeps an ampersand in a path or source line from turning into an underline; long
// lines are clipped, not wrapped.
constexpr DWORD kValue = SS_LEFTNOWORDWRAP | SS_NOPREFIX;

}  // namespace

// Confirm replacement.

TConfirmReplaceDlg::TConfirmReplaceDlg(RunState& state, HWND owner) : state_(state) {
  CreateForm(L"Confirm replacement", 592, 198, owner);
  // Tab visits Yes, No, Abort, then Yes always.
  BitBtn1 = Add(L"BUTTON", "&Yes", BS_DEFPUSHBUTTON | WS_TABSTOP, 106, 162, 75, 25, kYes);
  BitBtn2 = Add(L"BUTTON", "&No", BS_PUSHBUTTON | WS_TABSTOP, 310, 162, 75, 25, IDCANCEL);
  BitBtn3 = Add(L"BUTTON", "Abort", BS_PUSHBUTTON | WS_TABSTOP, 412, 162, 75, 25, kAbort);
  YToAllButton = Add(L"BUTTON", "Yes always", BS_PUSHBUTTON | WS_TABSTOP, 208, 162, 73, 25, kYesAlways);
  Label5 = AddLabel("Filename :", 12, 6, 59, 13, true);
  LFilename = Add(L"STATIC", "<empty>", kValue, 96, 6, 487, 13);
  Label6 = AddLabel("Line number :", 12, 24, 78, 13, true);
  LLineNumber = Add(L"STATIC", "0", kValue, 96, 24, 73, 13);
  Label1 = AddLabel("Replace this string :", 12, 54, 115, 13, true);
  Label2 = Add(L"STATIC", "<empty>", kValue, 12, 78, 565, 13);
  Label3 = AddLabel("With this string :", 12, 108, 94, 13, true);
  Label4 = Add(L"STATIC", "<empty>", kValue, 12, 132, 565, 13);
  SetPicture(BitBtn1, Picture::kYes, Scale(16));
  SetPicture(BitBtn2, Picture::kNo, Scale(16));
  SetPicture(BitBtn3, Picture::kAbort, Scale(16));
  AddFrame(6, 72, 577, 25);   // Bevel2
  AddFrame(6, 126, 577, 25);  // Bevel1
  FitFont();
  default_id_ = kYes;
}

// Refills each value before showing, so a dialog asked again keeps nothing of the previous
// question. The two string lines keep their full width, while the file name and the number are
// fitted to their text.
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

void TConfirmReplaceDlg::Command(int id, int code, HWND /*control*/) {
  if (code != BN_CLICKED) return;
  switch (id) {
    case kYes:
      SetModalResult(mrYes);
      break;
    case IDCANCEL:  // No, and Esc from anywhere
      SetModalResult(mrNo);
      break;
    case kAbort:  // BitBtn3Click
      SetModalResult(mrAbort);
      state_.StopRequested = true;
      break;
    case kYesAlways:  // YToAllButtonClick: closing gives mrCancel, which replaces
      // Recorded in RunState, so the choice outlasts this dialog. Here mrCancel does not mean No,
      // which answers mrNo, and a caller must tell the two apart.
      state_.ConfirmEach = false;
      SetModalResult(mrCancel);
      break;
  }
}

// Yes/No/Abort.

TfrmYesNoAbort::TfrmYesNoAbort(HWND owner) {
  CreateForm(L"Error", 399, 142, owner);
  Label1 = Add(L"STATIC", "Line1", kValue, 16, 12, 361, 13);
  Label2 = Add(L"STATIC", "Line2", kValue, 16, 32, 361, 13);
  Label3 = Add(L"STATIC", "Line3", kValue, 16, 52, 361, 13);
  cbNotAgain = Add(L"BUTTON", "Do not show this message again - use current choice as default",
                   BS_AUTOCHECKBOX | WS_TABSTOP, 16, 76, 369, 17);
  BitBtn1 = Add(L"BUTTON", "&Yes", BS_DEFPUSHBUTTON | WS_TABSTOP, 48, 108, 75, 25, kYes);
  BitBtn2 = Add(L"BUTTON", "&No", BS_PUSHBUTTON | WS_TABSTOP, 162, 108, 75, 25, IDCANCEL);
  BitBtn3 = Add(L"BUTTON", "Abort", BS_PUSHBUTTON | WS_TABSTOP, 276, 108, 75, 25, kAbort);
  SetPicture(BitBtn1, Picture::kYes, Scale(16));
  SetPicture(BitBtn2, Picture::kNo, Scale(16));
  SetPicture(BitBtn3, Picture::kAbort, Scale(16));
  FitFont();
  default_id_ = kYes;
  // Comes after the controls are made, because it sends a message to cbNotAgain.
  FormCreate();
}

void TfrmYesNoAbort::FormCreate() {
  RememberedAnswer = mrAbort;
  UncheckReuseBox();
}

void TfrmYesNoAbort::UncheckReuseBox() { SendMessageW(cbNotAgain, BM_SETCHECK, BST_UNCHECKED, 0); }

// The box is read before the dialog is shown, so a tick counts from the next question on. Ticking
// it and pressing Yes returns mrYes now, and again at later calls without a window until the box
// is cleared. No, Esc and Abort are remembered in the same way.
ModalResult TfrmYesNoAbort::AskYesNoAbort(std::string_view caption, std::string_view line1,
                                          std::string_view line2, std::string_view line3) {
  if (SendMessageW(cbNotAgain, BM_GETCHECK, 0, 0) == BST_CHECKED) return RememberedAnswer;
  SetCaption(caption);
  SetWindowTextW(Label1, Wide(line1).c_str());
  SetWindowTextW(Label2, Wide(line2).c_str());
  SetWindowTextW(Label3, Wide(line3).c_str());
  RememberedAnswer = ShowModal();
  return RememberedAnswer;
}

void TfrmYesNoAbort::Command(int id, int code, HWND /*control*/) {
  if (code != BN_CLICKED) return;
  if (id == kYes) SetModalResult(mrYes);
  if (id == IDCANCEL) SetModalResult(mrNo);  // No, and Esc
  if (id == kAbort) SetModalResult(mrAbort);
}

// Directory picker.

TOpenDirectoryDlg::TOpenDirectoryDlg(HWND owner) {
  CreateForm(L"Open Directory", 433, 256, owner);
  // Tab visits OK, Cancel, the directories, the drives, then Help.
  Label1 = AddLabel("Directory name :", 8, 8, 94, 13, true);
  DirectoryName = Add(L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 8, 24, 417, 13, 0, 0, true);
  OKBtn = Add(L"BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 67, 224, 77, 27, IDOK);
  CancelBtn = Add(L"BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 171, 224, 77, 27, IDCANCEL);
  Label2 = AddLabel("Directories :", 8, 48, 70, 13, true);
  // Has no LBS_SORT, unlike the file list: line i must stay the line of entries_[i].
  DirectoryListBox1 = Add(L"LISTBOX", "", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, 8, 64, 217,
                          145, kDirectoryList, WS_EX_CLIENTEDGE, true);
  Label4 = AddLabel("Drives :", 232, 176, 45, 13, true);
  // The height of 200 is that of the opened list; the closed box takes its height from the font.
  DriveComboBox1 = Add(L"COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 232, 190, 193, 200, kDrives,
                       0, true);
  Label3 = AddLabel("Files (not selectable) :", 232, 48, 127, 13, true);
  FileListBox1 = Add(L"LISTBOX", "", LBS_SORT | LBS_NOINTEGRALHEIGHT | WS_VSCROLL, 232, 64, 193, 105, 0,
                     WS_EX_CLIENTEDGE);
  EnableWindow(FileListBox1, FALSE);
  BitBtn1 = Add(L"BUTTON", "&Help", BS_PUSHBUTTON | WS_TABSTOP, 277, 224, 89, 25, kHelpButton, 0, true);
  SetPicture(OKBtn, Picture::kOk, Scale(16));
  SetPicture(CancelBtn, Picture::kCancel, Scale(16));
  SetPicture(BitBtn1, Picture::kHelp, Scale(16));
  FitFont();
  SendMessageW(DirectoryListBox1, LB_SETITEMHEIGHT, 0, Scale(16));
  default_id_ = IDOK;
  SetFirstFocus(DirectoryListBox1);
  wchar_t current[MAX_PATH * 4];
  // The result is the length without the terminator, zero on failure, or the size needed when the
  // buffer is too small. Hence both tests below before the text is used.
  const DWORD got = GetCurrentDirectoryW(static_cast<DWORD>(std::size(current)), current);
  directory_ = got && got < std::size(current) ? std::wstring(current, got) : std::wstring(L"C:\\");
  Fill();
}

// Enters the directory for the whole process, then shows it. A failed change throws before
// directory_ is touched, so the picker still holds the previous one. Relative names resolve
// against the new directory from then on.
void TOpenDirectoryDlg::Open(const std::wstring& path) {
  if (!SetCurrentDirectoryW(path.c_str())) {
    throw EInOutError(IoCodeFromWin32Error(GetLastError()), Utf8(path));
  }
  wchar_t current[MAX_PATH * 4];
  const DWORD got = GetCurrentDirectoryW(static_cast<DWORD>(std::size(current)), current);
  directory_ = got && got < std::size(current) ? std::wstring(current, got) : path;
  Fill();
}

// Rebuilds the boxes from directory_ alone. Each line added to the directory list gets its full
// path in entries_ at the same index, which Command relies on to open the line that was
// double-clicked.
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
    // The root keeps its backslash, because C: by itself means the current directory of that
    // drive.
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
  // A directory that cannot be listed still shows its path, so the user can go back up.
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
  // Painting was off while the lines were added; turning it on does not repaint what changed
  // meanwhile, hence the call after it.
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
    // Setting the selection by message raises no CBN_SELCHANGE, so this does not lead back into
    // Command.
    if (_wcsnicmp(letter.c_str(), directory_.c_str(), 2) == 0) SendMessageW(DriveComboBox1, CB_SETCURSEL, index, 0);
  }
}

// The two lists are handled before the click test because their notifications have codes of their
// own. A double click or a new drive opens a directory at once; OK ignores the highlighted line
// and leaves directory_ at the last one opened.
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
    // Open fails on a drive with no disc before it changes directory_, so Fill can rebuild from
    // the previous one.
    try {
      Open(got && got < std::size(full) ? std::wstring(full, got) : std::wstring(letter) + L"\\");
    } catch (...) {
      Fill();  // the drive box shows the open directory's drive again
      throw;
    }
    return;
  }
  if (code != BN_CLICKED) return;
  if (id == IDOK) SetModalResult(mrOk);
  if (id == IDCANCEL) SetModalResult(mrCancel);
  // Help: no help topic is attached; nothing happens.
}

// About box.

namespace {

// The maker's logo, 100 x 70: a text page under a magnifying glass, two
// arrows and the product's letters, in the 16 colours.
HBITMAP Logo(int width, int height) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's context: a new memory context holds a monochrome bitmap, and one
  // compatible with it would have no colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  // Maps design units to pixels by the width for both axes: at 150 wide, 4 becomes 6. The height
  // has to keep the 100 to 70 ratio.
  auto s = [width](int v) { return MulDiv(v, width, 100); };
  RECT all{0, 0, width, height};
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  auto use = [&](COLORREF line, COLORREF fill, int pen = 1) {
    DeleteObject(SelectObject(dc, CreatePen(PS_SOLID, s(pen), line)));
    DeleteObject(SelectObject(dc, CreateSolidBrush(fill)));
  };
  // The stock pen and brush leave the context here undeleted, so the first call of use deletes
  // these two and not stock objects.
  SelectObject(dc, CreatePen(PS_SOLID, 1, 0));
  SelectObject(dc, CreateSolidBrush(0));
  use(RGB(0x80, 0x80, 0x80), RGB(0xFF, 0xFF, 0xFF));
  POINT page[] = {{s(4), s(4)}, {s(34), s(4)}, {s(44), s(14)}, {s(44), s(64)}, {s(4), s(64)}};
  Polygon(dc, page, 5);
  use(RGB(0, 0, 0x80), RGB(0, 0, 0x80));
  // Seven lines, at y 20 to 56; every third one, at 32 and 50, ends short at 26.
  for (int y = 20, i = 0; y <= 58; y += 6, ++i) {
    MoveToEx(dc, s(9), s(y), nullptr);
    LineTo(dc, s(i % 3 == 2 ? 26 : 39), s(y));
  }
  use(RGB(0x80, 0, 0), RGB(0x80, 0, 0), 4);
  MoveToEx(dc, s(45), s(51), nullptr);
  LineTo(dc, s(55), s(61));
  use(RGB(0, 0, 0x80), RGB(0, 0xFF, 0xFF), 2);
  // Filled, so it must come after the text lines it covers.
  Ellipse(dc, s(25), s(29), s(47), s(51));
  use(RGB(0xFF, 0, 0), RGB(0xFF, 0, 0));
  POINT right[] = {{s(58), s(12)}, {s(86), s(12)}, {s(86), s(7)}, {s(94), s(14)}, {s(86), s(21)}, {s(86), s(16)}, {s(58), s(16)}};
  Polygon(dc, right, 7);
  use(RGB(0, 0x80, 0), RGB(0, 0x80, 0));
  POINT left[] = {{s(92), s(30)}, {s(64), s(30)}, {s(64), s(25)}, {s(56), s(32)}, {s(64), s(39)}, {s(64), s(34)}, {s(92), s(34)}};
  Polygon(dc, left, 7);
  LOGFONTW face{};
  face.lfHeight = -s(19);
  face.lfWeight = FW_BOLD;
  lstrcpyW(face.lfFaceName, L"Arial");
  HFONT font = CreateFontIndirectW(&face);
  HGDIOBJ old_font = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0x80, 0x80));
  RECT letters{s(53), s(44), s(99), s(68)};
  DrawTextW(dc, L"KAV", 3, &letters, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old_font);
  DeleteObject(font);
  DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
  DeleteObject(SelectObject(dc, GetStockObject(WHITE_BRUSH)));
  // The bitmap must leave the context before it is used elsewhere. It passes to the caller, who
  // deletes it.
  SelectObject(dc, old_bitmap);
  DeleteDC(dc);
  return bitmap;
}

// An edit control breaks lines at CR LF, so a CR goes before each LF. The input must have bare
// LFs: one already preceded by a CR would get a second.
std::wstring WithCrLf(const char* text) {
  std::wstring out;
  for (wchar_t c : Wide(text)) {
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

void OpenLink(HWND owner, const std::string& link) {
  // The shell's answer is not looked at: with no program for the link,
  // nothing is shown and the box stays open.
  ShellExecuteW(owner, L"open", Wide(link).c_str(), L"", L"", SW_SHOWNORMAL);
}

}  // namespace

TfmAbout::TfmAbout(HWND owner) {
  CreateForm(L"About", 360, 399, owner);
  // Tab visits OK, Send e-Mail, the home page, then the usage text.
  bnOk = Add(L"BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 268, 364, 77, 25, IDOK);
  bnSendEMail = Add(L"BUTTON", "Send e-Mail", BS_PUSHBUTTON | WS_TABSTOP, 16, 364, 237, 25, kSendEMail);
  bnWebPage = Add(L"BUTTON", "   Orvane Home page", BS_PUSHBUTTON | WS_TABSTOP, 16, 332, 329, 25, kWebPage);
  Memo1 = Add(L"EDIT", "", ES_MULTILINE | ES_READONLY | WS_TABSTOP, 16, 100, 329, 221);
  SetWindowTextW(Memo1, WithCrLf(window::kUsageText).c_str());
  logo_ = Logo(Scale(100), Scale(70));
  Image1 = Add(L"STATIC", "", SS_BITMAP, 12, 8, 100, 70);
  SendMessageW(Image1, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo_));
  Label1 = AddLabel("Kavo", 136, 8, 60, 20);
  LOGFONTW face{};
  // 11 points in the window's pixels: at 96 dpi, 11 * 96 / 72 is 14.67, which MulDiv rounds to 15.
  face.lfHeight = -MulDiv(11, Scale(96), 72);
  face.lfWeight = FW_BOLD;
  lstrcpyW(face.lfFaceName, L"Arial");
  title_font_ = CreateFontIndirectW(&face);
  SendMessageW(Label1, WM_SETFONT, reinterpret_cast<WPARAM>(title_font_), FALSE);
  FitToText(Label1);
  LVersion = AddLabel("Version " KAV_VERSION, 136, 56, 80, 13);
  FitToText(LVersion);
  AddFrame(12, 88, 337, 2);  // Bevel1
  SetPicture(bnOk, Picture::kOk, Scale(16));
  default_id_ = IDOK;
  SetFirstFocus(bnOk);
}

// Neither STM_SETIMAGE nor WM_SETFONT gives the object to its control, so both are deleted here.
TfmAbout::~TfmAbout() {
  if (logo_) DeleteObject(logo_);
  if (title_font_) DeleteObject(title_font_);
}

// Only OK closes the box; the two link buttons set no result, so it stays open behind the program
// they start.
void TfmAbout::Command(int id, int code, HWND /*control*/) {
  if (code != BN_CLICKED) return;
  if (id == IDOK) SetModalResult(mrOk);
  if (id == kWebPage) OpenLink(Handle(), window::kHomePageAddress);  // bnWebPageClick
  if (id == kSendEMail) OpenLink(Handle(), std::string("mailto:") + window::kEMailAddress);  // bnSendEMailClick
  // No cancel button: Esc does nothing.
}

}  // namespace kav::winui
