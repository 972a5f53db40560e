#include "winui/main_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstdlib>
#include <vector>

#include "engine/run/run_state.h"

namespace kav::winui {

TForm1* Form1 = nullptr;

namespace {

enum : int {
  kStart = 101,
  kStop,
  kHelp,
  kQuit,
  kDirButton = 110,
  kLoadButton,
  kSaveButton,
  kMemo = 120,
};
constexpr UINT kFirstActivation = WM_APP + 1;

constexpr DWORD kValue = SS_LEFTNOWORDWRAP | SS_NOPREFIX;  // one line, cut at its right edge
constexpr DWORD kCheckBox = BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_TABSTOP;

// Draws one tool bar picture of 16 x 16 design pixels at `size` pixels on a
// magenta ground, which the image list takes as transparent.
HBITMAP ToolPicture(HDC screen, int size, int index) {
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  HBRUSH ground = CreateSolidBrush(RGB(255, 0, 255));
  RECT all{0, 0, size, size};
  FillRect(dc, &all, ground);
  DeleteObject(ground);
  auto s = [size](int v) { return MulDiv(v, size, 16); };
  auto pen_brush = [&](COLORREF line, COLORREF fill, int width = 1) {
    DeleteObject(SelectObject(dc, CreatePen(PS_SOLID, s(width), line)));
    DeleteObject(SelectObject(dc, CreateSolidBrush(fill)));
  };
  SelectObject(dc, CreatePen(PS_SOLID, 1, 0));
  SelectObject(dc, CreateSolidBrush(0));
  switch (index) {
    case 0: {  // Start: a green triangle pointing right
      pen_brush(RGB(0, 96, 0), RGB(0, 176, 0));
      POINT points[] = {{s(4), s(1)}, {s(14), s(8)}, {s(4), s(15)}};
      Polygon(dc, points, 3);
      break;
    }
    case 1:  // Stop: a red square
      pen_brush(RGB(128, 0, 0), RGB(216, 0, 0));
      Rectangle(dc, s(2), s(2), s(14), s(14));
      break;
    case 2:  // Help: a blue question mark
      DrawPictureText(dc, L"?", all, s(15), RGB(0, 64, 208));
      break;
    default: {  // Quit: a door with an arrow leaving it
      pen_brush(RGB(96, 56, 16), RGB(176, 112, 48));
      Rectangle(dc, s(1), s(1), s(10), s(15));
      pen_brush(RGB(0, 128, 0), RGB(0, 128, 0), 2);
      MoveToEx(dc, s(8), s(8), nullptr);
      LineTo(dc, s(14), s(8));
      MoveToEx(dc, s(11), s(5), nullptr);
      LineTo(dc, s(14), s(8));
      LineTo(dc, s(11), s(11));
      break;
    }
  }
  DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
  DeleteObject(SelectObject(dc, GetStockObject(WHITE_BRUSH)));
  SelectObject(dc, old_bitmap);
  DeleteDC(dc);
  return bitmap;
}

std::string WithLf(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    out += text[i];
  }
  return Utf8(out);
}

std::wstring WithCrLf(std::string_view text) {
  const std::wstring wide = Wide(text);
  std::wstring out;
  out.reserve(wide.size() + wide.size() / 16);
  for (wchar_t c : wide) {
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

std::wstring TextOf(HWND control) {
  const int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got));
  return text;
}

}  // namespace

TForm1::TForm1(RunState& state) : MainForm(state, *this), state_(state) {
  CreateForm(L"Kavo 1.0", 435, 409, nullptr);
  CreateControls();
  SetFirstFocus(LDirectory);
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
  if (ImageList1) ImageList_Destroy(ImageList1);
}

void TForm1::CreateControls() {
  // Each label comes just before the control it names, which gives that
  // control its accessible name; Tab follows the order of the others.
  Label1 = AddLabel("Directory :", 20, 64, 48, 13);
  LDirectory = Add(L"EDIT", "c:\\", kEdit, 72, 60, 259, 21, 0, WS_EX_CLIENTEDGE);
  DirButton = Add(L"BUTTON", "Select", kButton, 342, 60, 67, 19, kDirButton);
  Label2 = AddLabel("Wildcard :", 20, 96, 48, 13);
  LWildCard = Add(L"EDIT", "*.TXT", kEdit, 72, 92, 97, 21, 0, WS_EX_CLIENTEDGE);
  cbSimulate = Add(L"BUTTON", "Simulate only : don't replace", kCheckBox, 20, 124, 161, 17);
  cbCase = Add(L"BUTTON", "Case sensitive", kCheckBox, 192, 84, 97, 17);
  cbWholeWord = Add(L"BUTTON", "Whole word only", kCheckBox, 192, 104, 105, 17);
  cbRecurse = Add(L"BUTTON", "Subdirectories", kCheckBox, 312, 84, 97, 17);
  LConfirm = Add(L"BUTTON", "Confirmation", kCheckBox, 312, 104, 97, 17);
  SendMessageW(LConfirm, BM_SETCHECK, BST_CHECKED, 0);
  LNbPairs = Add(L"STATIC", "0", SS_RIGHT | SS_NOPREFIX, 12, 168, 31, 13);
  SRText = AddLabel("Text pair(s) for search / replace :", 48, 168, 154, 13);
  Memo1 = Add(L"EDIT", "",
              ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN | WS_HSCROLL | WS_VSCROLL | WS_TABSTOP,
              12, 186, 415, 97, kMemo, WS_EX_CLIENTEDGE);
  SendMessageW(Memo1, EM_SETLIMITTEXT, window::kMemoCapacity, 0);
  LoadButton = Add(L"BUTTON", "Load from file", kButton, 234, 162, 91, 19, kLoadButton);
  SaveButton = Add(L"BUTTON", "Save to file", kButton, 336, 162, 91, 19, kSaveButton);

  Label5 = AddLabel("Status :", 12, 292, 36, 13);
  LRunning = Add(L"STATIC", "Click Start !", kValue, 54, 292, 68, 13, 0, 0, true);
  LCurrentFile = AddLabel("Current file :", 24, 316, 56, 13);
  LFileName = Add(L"STATIC", "<none>", kValue, 24, 328, 397, 13);
  Label6 = AddLabel("Found in file :", 36, 360, 63, 13);
  LNBFoundInFile = Add(L"STATIC", "0", kValue, 104, 360, 73, 13);
  Label7 = AddLabel("Total found :", 268, 360, 60, 13);
  LTotalFound = Add(L"STATIC", "0", kValue, 336, 360, 73, 13);
  Label3 = AddLabel("Replacements :", 25, 376, 74, 13);
  LNbReplacedInFile = Add(L"STATIC", "0", kValue, 104, 376, 75, 13);
  Label4 = AddLabel("Total replacements :", 232, 376, 96, 13);
  LTotalReplaced = Add(L"STATIC", "0", kValue, 336, 376, 76, 13);

  CreateToolBar();
  FitFont();
  FitToText(LRunning);

  AddFrame(12, 48, 415, 101);   // Bevel2
  AddFrame(12, 310, 415, 87);   // Bevel3
}

void TForm1::CreateToolBar() {
  ToolBar1 = Add(TOOLBARCLASSNAMEW, "",
                 TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN, 0, 0, 297, 41);
  SendMessageW(ToolBar1, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  DpiChanged();  // the pictures and button sizes for this DPI
  TBBUTTON buttons[] = {
      {8, 0, 0, BTNS_SEP, {}, 0, 0},  // ToolButton1
      {0, kStart, 0, BTNS_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(L"Start")},
      {1, kStop, 0, BTNS_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(L"Stop")},
      {15, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0},  // ToolButton3
      {2, kHelp, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(L"Help")},
      {3, kQuit, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(L"Quit")},
  };
  SendMessageW(ToolBar1, TB_ADDBUTTONSW, std::size(buttons), reinterpret_cast<LPARAM>(buttons));
  DpiChanged();
}

void TForm1::DpiChanged() {
  const int size = Scale(16);
  HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 4, 0);
  HDC screen = GetDC(nullptr);
  for (int i = 0; i < 4; ++i) {
    HBITMAP picture = ToolPicture(screen, size, i);
    ImageList_AddMasked(images, picture, RGB(255, 0, 255));
    DeleteObject(picture);
  }
  ReleaseDC(nullptr, screen);
  SendMessageW(ToolBar1, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  if (ImageList1) ImageList_Destroy(ImageList1);
  ImageList1 = images;
  SendMessageW(ToolBar1, TB_SETBITMAPSIZE, 0, MAKELPARAM(size, size));
  SendMessageW(ToolBar1, TB_SETBUTTONSIZE, 0, MAKELPARAM(Scale(65), Scale(36)));
  SendMessageW(ToolBar1, TB_SETBUTTONWIDTH, 0, MAKELPARAM(Scale(65), Scale(65)));
  SendMessageW(ToolBar1, TB_SETINDENT, 0, 0);
  SendMessageW(ToolBar1, TB_AUTOSIZE, 0, 0);
  SetWindowPos(ToolBar1, nullptr, 0, 0, Scale(297), Scale(41), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::CentreAndShow() {
  Centre();
  ShowWindow(Handle(), SW_SHOW);
  SetForegroundWindow(Handle());
  SetFocus(LDirectory);
  SendMessageW(LDirectory, EM_SETSEL, 0, -1);  // typing replaces the design text
}

void TForm1::Click(int id) {
  switch (id) {
    case kStart:
      if (start_enabled_) Guarded(Handle(), [this] { StartButtonClick(); });
      break;
    case kStop:
      if (stop_enabled_) Guarded(Handle(), [this] { StopClick(); });
      break;
    case kHelp:
      Guarded(Handle(), [this] { HelpClick(); });
      break;
    case kQuit:
      Guarded(Handle(), [this] { bnCloseClick(); });
      break;
    case kDirButton:
      Guarded(Handle(), [this] { DirButtonClick(); });
      break;
    case kLoadButton:
      Guarded(Handle(), [this] { LoadButtonClick(); });
      break;
    case kSaveButton:
      Guarded(Handle(), [this] { SaveButtonClick(); });
      break;
  }
}

void TForm1::Command(int id, int code, HWND /*control*/) {
  if (id == kMemo) {
    if (code == EN_CHANGE && !filling_editor_) Guarded(Handle(), [this] { Memo1Change(); });
    return;
  }
  if (id == IDCANCEL) return;  // Esc is Stop's key, taken before the dialog keys
  Click(id);
}

bool TForm1::PreTranslate(MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  // The tool bar's buttons take no focus: their keys work from anywhere in
  // the window, and a button that is not available ignores its key.
  if (msg.wParam == VK_F5 || (msg.wParam == VK_RETURN && ctrl)) {
    Click(kStart);
    return true;
  }
  if (msg.wParam == VK_ESCAPE) {
    Click(kStop);
    return true;
  }
  // Tab leaves the pair editor, which would otherwise take it as text.
  if (msg.wParam == VK_TAB && msg.hwnd == Memo1 && !ctrl) {
    SetFocus(GetNextDlgTabItem(Handle(), Memo1, GetKeyState(VK_SHIFT) < 0));
    return true;
  }
  return false;
}

LRESULT TForm1::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE && !Activated()) PostMessageW(Handle(), kFirstActivation, 0, 0);
      break;  // and on to the form's focus keeping
    case kFirstActivation:
      if (!Activated()) Guarded(Handle(), [this] { FormActivate(); });
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lparam);
      if (header->code == TTN_GETDISPINFOW) {
        auto* tip = reinterpret_cast<NMTTDISPINFOW*>(lparam);
        if (header->idFrom == kStart) tip->lpszText = const_cast<wchar_t*>(L"Start Search/Replace process");
        if (header->idFrom == kStop) tip->lpszText = const_cast<wchar_t*>(L"Stop current process");
        if (header->idFrom == kHelp) tip->lpszText = const_cast<wchar_t*>(L"Help and program information");
        return 0;
      }
      break;
    }
    case WM_CLOSE:
      // A run executes inside the Start handler, below this very message;
      // ending the program here would pull the window from under it. The
      // request is dropped: the user can press Stop and then Quit.
      if (!state_.RunInProgress) {
        ShowWindow(Handle(), SW_HIDE);
        PostQuitMessage(0);
      }
      return 0;
  }
  return Form::WindowProc(message, wparam, lparam);
}

COLORREF TForm1::LabelColour(HWND label) {
  // The status is blue; where the colour scheme makes blue hard to read on
  // the window's ground, the scheme's link colour, else its text colour.
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  if (label != LRunning) return text;
  const COLORREF ground = GetSysColor(COLOR_BTNFACE);
  auto lightness = [](COLORREF c) { return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000; };
  auto readable = [&](COLORREF c) { return std::abs(lightness(c) - lightness(ground)) >= 96; };
  for (COLORREF colour : {RGB(0, 0, 255), GetSysColor(COLOR_HOTLIGHT)}) {
    if (readable(colour)) return colour;
  }
  return text;
}

void TForm1::DirButtonClick() {
  if (dialogs_.select_directory) dialogs_.select_directory();
}

void TForm1::HelpClick() {
  if (dialogs_.about) dialogs_.about();
}

void TForm1::bnCloseClick() { PostMessageW(Handle(), WM_CLOSE, 0, 0); }

// FormView.

std::string TForm1::EditText(window::Edit edit) {
  return Utf8(TextOf(edit == window::Edit::LDirectory ? LDirectory : LWildCard));
}

bool TForm1::IsChecked(window::Check check) {
  HWND box = LConfirm;
  switch (check) {
    case window::Check::cbSimulate: box = cbSimulate; break;
    case window::Check::cbCase: box = cbCase; break;
    case window::Check::cbWholeWord: box = cbWholeWord; break;
    case window::Check::cbRecurse: box = cbRecurse; break;
    case window::Check::LConfirm: box = LConfirm; break;
  }
  return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TForm1::ShowLabel(window::Label label, std::string_view text) {
  HWND shown = LRunning;
  switch (label) {
    case window::Label::LRunning: shown = LRunning; break;
    case window::Label::LFileName: shown = LFileName; break;
    case window::Label::LNBFoundInFile: shown = LNBFoundInFile; break;
    case window::Label::LNbReplacedInFile: shown = LNbReplacedInFile; break;
    case window::Label::LTotalFound: shown = LTotalFound; break;
    case window::Label::LTotalReplaced: shown = LTotalReplaced; break;
    case window::Label::LNbPairs: shown = LNbPairs; break;
  }
  SetWindowTextW(shown, Wide(text).c_str());
  if (shown == LRunning) FitToText(LRunning);  // sizes itself to its text
}

void TForm1::ShowStatusEnabled(bool enabled) { EnableWindow(LRunning, enabled); }

void TForm1::EnableTool(window::Tool tool, bool enabled) {
  const bool start = tool == window::Tool::bnStart;
  (start ? start_enabled_ : stop_enabled_) = enabled;
  SendMessageW(ToolBar1, TB_ENABLEBUTTON, start ? kStart : kStop, MAKELPARAM(enabled ? TRUE : FALSE, 0));
}

std::string TForm1::EditorText() { return WithLf(TextOf(Memo1)); }

void TForm1::ReplaceEditorText(std::string_view text) {
  filling_editor_ = true;
  SetWindowTextW(Memo1, WithCrLf(text).c_str());
  filling_editor_ = false;
}

void TForm1::PumpOneMessage() { winui::PumpOneMessage(); }

void TForm1::Inform(std::string_view text) { ShowInformation(Handle(), text); }

bool TForm1::ChooseFile(window::FileDialog which, std::string* path) {
  const bool open = which == window::FileDialog::OpenDialog1;
  std::wstring& name = open ? open_name_ : save_name_;
  std::vector<wchar_t> buffer(32768, L'\0');
  name.copy(buffer.data(), std::min(name.size(), buffer.size() - 1));
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = Handle();
  dialog.lpstrFilter = L"Text files\0*.TXT\0";
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.lpstrTitle = open ? L"Open Search/Replace pairs" : L"Save Search/Replace pairs";
  dialog.lpstrDefExt = L"TXT";
  dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
  const BOOL chosen = open ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog);
  if (!chosen) return false;
  name = buffer.data();
  *path = Utf8(name);
  return true;
}

ModalResult TForm1::AskConfirmation(std::string_view path, std::int32_t line_number,
                                    std::string_view line_before, std::string_view line_after) {
  if (!dialogs_.confirm_replacement) return mrNo;
  return dialogs_.confirm_replacement(path, line_number, line_before, line_after);
}

ModalResult TForm1::AskReadOnly(std::string_view caption, std::string_view line1, std::string_view line2,
                                std::string_view line3) {
  if (!dialogs_.ask_yes_no_abort) return mrNo;
  return dialogs_.ask_yes_no_abort(caption, line1, line2, line3);
}

void TForm1::ClearReuseBox() {
  if (dialogs_.uncheck_reuse_box) dialogs_.uncheck_reuse_box();
}

}  // namespace kav::winui
