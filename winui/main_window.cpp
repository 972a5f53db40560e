#include "winui/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <bitset>
#include <vector>

#include "engine/run/run_state.h"
#include "regex/regex_pairs.h"
#include "winui/preview_dlg.h"

namespace kav::winui {

TForm1* Form1 = nullptr;

namespace {

using window::Control;
using window::ControlRow;
using window::kMainFormLayout;

// A control's id is its place in the layout after this one.
constexpr int kFirstId = 100;
constexpr int IdOf(Control control) { return kFirstId + static_cast<int>(control); }
constexpr std::size_t IndexOf(Control control) { return static_cast<std::size_t>(control); }

// Posted at each activation: the default pairs file at the first, and Undo
// made available or not (a run of kav-cli may have been made meanwhile).
constexpr UINT kActivated = WM_APP + 1;

bool Present(const ControlRow& row) {
  return row.presence == window::Presence::kAlways || cli::RegexPairs::Available();
}

// The caption that names a control ("Directory :" the box whose accessible
// name is "Directory"). Made just before the control, it gives the control
// its accessible name; null when none does.
const ControlRow* NamingLabel(const ControlRow& row) {
  if (row.accessible_name.empty()) return nullptr;
  for (const ControlRow& label : kMainFormLayout) {
    if (label.kind == window::ControlKind::kLabel && label.caption.size() == row.accessible_name.size() + 2 &&
        label.caption.starts_with(row.accessible_name) && label.caption.ends_with(" :")) {
      return &label;
    }
  }
  return nullptr;
}

// The tool buttons that start out unavailable; the form makes them available.
bool AvailableAtFirst(Control control) {
  return control != Control::bnStart && control != Control::bnStop && control != Control::bnPreview &&
         control != Control::bnUndo;
}

// The tool bar pictures in the layout's numbering: start, stop, help, quit,
// preview, undo.
constexpr int kPictures = 6;

// Draws tool bar picture `index`, 16 x 16 design pixels at `size` pixels.
// Help, Preview and Undo are drawn in the system's link and text colours,
// which a dark scheme changes along with the ground.
void DrawToolPicture(HDC dc, int size, int index) {
  auto s = [size](int v) { return MulDiv(v, size, 16); };
  const int thick = std::max(2, s(2));
  switch (index) {
    case 0: {  // Start: a green triangle pointing right
      PenAndBrush look(dc, RGB(0, 96, 0), s(1), RGB(0, 176, 0));
      POINT points[] = {{s(4), s(1)}, {s(14), s(8)}, {s(4), s(15)}};
      Polygon(dc, points, 3);
      break;
    }
    case 1: {  // Stop: a red square
      PenAndBrush look(dc, RGB(128, 0, 0), s(1), RGB(216, 0, 0));
      Rectangle(dc, s(2), s(2), s(14), s(14));
      break;
    }
    case 2:  // Help: a question mark
      DrawPictureText(dc, L"?", {0, 0, size, size}, s(15), LinkColour());
      break;
    case 3: {  // Quit: a door with an arrow leaving it
      {
        PenAndBrush door(dc, RGB(96, 56, 16), s(1), RGB(176, 112, 48));
        Rectangle(dc, s(1), s(1), s(10), s(15));
      }
      PenAndBrush arrow(dc, RGB(0, 128, 0), s(2), RGB(0, 128, 0));
      MoveToEx(dc, s(8), s(8), nullptr);
      LineTo(dc, s(14), s(8));
      MoveToEx(dc, s(11), s(5), nullptr);
      LineTo(dc, s(14), s(8));
      LineTo(dc, s(11), s(11));
      break;
    }
    case 4: {  // Preview: a magnifying glass over two lines of text
      {
        PenAndBrush text(dc, GetSysColor(COLOR_BTNTEXT), std::max(1, s(1)));
        MoveToEx(dc, s(1), s(3), nullptr);
        LineTo(dc, s(9), s(3));
        MoveToEx(dc, s(1), s(6), nullptr);
        LineTo(dc, s(6), s(6));
      }
      PenAndBrush glass(dc, LinkColour(), thick);
      Ellipse(dc, s(5), s(4), s(13), s(12));
      MoveToEx(dc, s(12), s(11), nullptr);
      LineTo(dc, s(15), s(15));
      break;
    }
    default: {  // Undo: an arrow turning back
      PenAndBrush arrow(dc, LinkColour(), thick);
      MoveToEx(dc, s(4), s(6), nullptr);
      LineTo(dc, s(10), s(6));
      POINT turn[] = {{s(10), s(6)}, {s(15), s(6)}, {s(15), s(14)}, {s(10), s(14)}};
      PolyBezier(dc, turn, 4);
      LineTo(dc, s(6), s(14));
      MoveToEx(dc, s(7), s(3), nullptr);
      LineTo(dc, s(4), s(6));
      LineTo(dc, s(7), s(9));
      break;
    }
  }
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

HWND TForm1::ControlHandle(Control control) const {
  const ControlRow& row = window::RowOf(control);
  if (row.kind == window::ControlKind::kToolButton || row.kind == window::ControlKind::kSeparator) {
    return made_[IndexOf(row.parent)];
  }
  return made_[IndexOf(control)];
}

void TForm1::CreateControls() {
  // Tab visits the controls in the order they are made: the Tab order
  // first, each control just after the label that names it; then the rest.
  std::vector<const ControlRow*> order;
  for (const ControlRow& row : kMainFormLayout) {
    if (row.tab >= 0 && row.kind != window::ControlKind::kToolBar) order.push_back(&row);
  }
  std::ranges::sort(order, {}, [](const ControlRow* row) { return row->tab; });
  for (const ControlRow& row : kMainFormLayout) order.push_back(&row);
  std::bitset<window::kControlCount> done;
  for (const ControlRow* row : order) {
    for (const ControlRow* one : {NamingLabel(*row), row}) {
      if (!one || done.test(IndexOf(one->control))) continue;
      done.set(IndexOf(one->control));
      if (Present(*one)) MakeControl(*one);
    }
  }
  const auto at = [this](Control control) { return made_[IndexOf(control)]; };
  LDirectory = at(Control::LDirectory), Label1 = at(Control::Label1), Label2 = at(Control::Label2);
  LWildCard = at(Control::LWildCard), cbRecurse = at(Control::cbRecurse), DirButton = at(Control::DirButton);
  Memo1 = at(Control::Memo1), SRText = at(Control::SRText), LFileName = at(Control::LFileName);
  LNbReplacedInFile = at(Control::LNbReplacedInFile), LCurrentFile = at(Control::LCurrentFile);
  Label3 = at(Control::Label3), LRunning = at(Control::LRunning), Label4 = at(Control::Label4);
  LTotalReplaced = at(Control::LTotalReplaced), LConfirm = at(Control::LConfirm);
  LoadButton = at(Control::LoadButton), SaveButton = at(Control::SaveButton), cbCase = at(Control::cbCase);
  LNbPairs = at(Control::LNbPairs), Label5 = at(Control::Label5), cbWholeWord = at(Control::cbWholeWord);
  Label6 = at(Control::Label6), LNBFoundInFile = at(Control::LNBFoundInFile), Label7 = at(Control::Label7);
  LTotalFound = at(Control::LTotalFound), cbSimulate = at(Control::cbSimulate), ToolBar1 = at(Control::ToolBar1);
  ToolBar2 = at(Control::ToolBar2), cbRegex = at(Control::cbRegex), cbAllOrNothing = at(Control::cbAllOrNothing);

  DpiChanged();  // the pictures and button sizes for this DPI, before the buttons come
  AddToolButtons();
  DpiChanged();
  FitFont();
  FitToText(LRunning);
}

void TForm1::MakeControl(const ControlRow& row) {
  using window::ControlKind;
  const window::Rect& r = row.rect;
  const int id = IdOf(row.control);
  HWND hwnd = nullptr;
  switch (row.kind) {
    case ControlKind::kEdit: {
      // The table's design text for the directory is the POSIX root; this
      // system's is the drive's.
      const std::string_view text = row.control == Control::LDirectory ? "c:\\" : row.caption;
      hwnd = Add(L"EDIT", text, ES_AUTOHSCROLL | WS_TABSTOP, r.left, r.top, r.width, r.height, id, WS_EX_CLIENTEDGE);
      break;
    }
    case ControlKind::kLabel:
      hwnd = AddLabel(row.caption, r.left, r.top, r.width, r.height);
      break;
    case ControlKind::kValue: {
      // One line cut at its right edge; the pair count stands right, the
      // status is bold and sizes itself to its text.
      const DWORD style = row.control == Control::LNbPairs ? SS_RIGHT | SS_NOPREFIX : SS_LEFTNOWORDWRAP | SS_NOPREFIX;
      hwnd = Add(L"STATIC", row.caption, style, r.left, r.top, r.width, r.height, id, 0,
                 row.control == Control::LRunning);
      break;
    }
    case ControlKind::kCheckBox:
      hwnd = Add(L"BUTTON", row.caption, BS_AUTOCHECKBOX | WS_TABSTOP, r.left, r.top, r.width, r.height, id);
      if (row.checked) SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
      break;
    case ControlKind::kButton:
      hwnd = Add(L"BUTTON", row.caption, BS_PUSHBUTTON | WS_TABSTOP, r.left, r.top, r.width, r.height, id);
      break;
    case ControlKind::kMemo:
      hwnd = Add(L"EDIT", row.caption,
                 ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN | WS_HSCROLL | WS_VSCROLL | WS_TABSTOP,
                 r.left, r.top, r.width, r.height, id, WS_EX_CLIENTEDGE);
      SendMessageW(hwnd, EM_SETLIMITTEXT, window::kMemoCapacity, 0);
      break;
    case ControlKind::kBevel:
      AddFrame(r.left, r.top, r.width, r.height);
      return;
    case ControlKind::kToolBar:
      // Tab passes it by: its buttons take no focus and are reached by their keys.
      hwnd = Add(TOOLBARCLASSNAMEW, "",
                 TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN,
                 r.left, r.top, r.width, r.height, id);
      SendMessageW(hwnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
      break;
    case ControlKind::kToolButton:
    case ControlKind::kSeparator:
      return;  // on their tool bar, once it is made
  }
  made_[IndexOf(row.control)] = hwnd;
  if (!row.hint.empty()) AddHint(hwnd, row.hint);
}

void TForm1::AddToolButtons() {
  using window::ControlKind;
  for (const ControlRow& bar : kMainFormLayout) {
    if (bar.kind != ControlKind::kToolBar) continue;
    std::vector<const ControlRow*> on_bar;
    for (const ControlRow& row : kMainFormLayout) {
      if (row.parent == bar.control && Present(row)) on_bar.push_back(&row);
    }
    std::ranges::sort(on_bar, {}, [](const ControlRow* row) { return row->rect.left; });
    std::vector<TBBUTTON> buttons;
    for (const ControlRow* row : on_bar) {
      if (row->kind == ControlKind::kSeparator) {
        buttons.push_back({row->rect.width, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0});
        continue;
      }
      const std::size_t at = IndexOf(row->control);
      tool_enabled_.set(at, AvailableAtFirst(row->control));
      tool_hints_[at] = Wide(row->hint);
      tool_captions_[at] = Wide(row->caption);
      buttons.push_back({row->image, IdOf(row->control),
                         static_cast<BYTE>(tool_enabled_.test(at) ? TBSTATE_ENABLED : 0), BTNS_BUTTON, {}, 0,
                         reinterpret_cast<INT_PTR>(tool_captions_[at].c_str())});
    }
    SendMessageW(made_[IndexOf(bar.control)], TB_ADDBUTTONSW, buttons.size(),
                 reinterpret_cast<LPARAM>(buttons.data()));
  }
}

void TForm1::DpiChanged() {
  const int size = Scale(16);
  HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, kPictures, 0);
  for (int i = 0; i < kPictures; ++i) {
    HICON picture = DrawnIcon(size, size, [size, i](HDC dc) { DrawToolPicture(dc, size, i); });
    ImageList_AddIcon(images, picture);
    DestroyIcon(picture);
  }
  const window::Rect button = window::RowOf(Control::bnStart).rect;
  for (const ControlRow& bar : kMainFormLayout) {
    HWND hwnd = made_[IndexOf(bar.control)];
    if (bar.kind != window::ControlKind::kToolBar || !hwnd) continue;
    SendMessageW(hwnd, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    SendMessageW(hwnd, TB_SETBITMAPSIZE, 0, MAKELPARAM(size, size));
    SendMessageW(hwnd, TB_SETBUTTONSIZE, 0, MAKELPARAM(Scale(button.width), Scale(button.height)));
    SendMessageW(hwnd, TB_SETBUTTONWIDTH, 0, MAKELPARAM(Scale(button.width), Scale(button.width)));
    // The first button's place, where no separator stands before it.
    int indent = 0;
    for (const ControlRow& row : kMainFormLayout) {
      if (row.parent == bar.control && row.kind == window::ControlKind::kToolButton &&
          (indent == 0 || row.rect.left < indent)) {
        indent = row.rect.left;
      }
    }
    for (const ControlRow& row : kMainFormLayout) {
      if (row.parent == bar.control && row.kind == window::ControlKind::kSeparator && row.rect.left < indent) {
        indent = 0;
      }
    }
    SendMessageW(hwnd, TB_SETINDENT, Scale(indent), 0);
    SendMessageW(hwnd, TB_AUTOSIZE, 0, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, Scale(bar.rect.width), Scale(bar.rect.height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (ImageList1) ImageList_Destroy(ImageList1);
  ImageList1 = images;
}

void TForm1::CentreAndShow() {
  Centre();
  ShowWindow(Handle(), SW_SHOW);
  SetForegroundWindow(Handle());
  SetFocus(LDirectory);
  SendMessageW(LDirectory, EM_SETSEL, 0, -1);  // typing replaces the design text
}

void TForm1::Click(Control control) {
  // A tool button that is not available ignores its key.
  const auto tool = [this, control](auto handler) {
    if (tool_enabled_.test(IndexOf(control))) Guarded(Handle(), handler);
  };
  switch (control) {
    case Control::bnStart: tool([this] { StartButtonClick(); }); break;
    case Control::bnStop: tool([this] { StopClick(); }); break;
    case Control::bnHelp: tool([this] { HelpClick(); }); break;
    case Control::bnClose: tool([this] { bnCloseClick(); }); break;
    case Control::bnPreview: tool([this] { PreviewClick(); }); break;
    case Control::bnUndo: tool([this] { UndoClick(); }); break;
    case Control::DirButton: Guarded(Handle(), [this] { DirButtonClick(); }); break;
    case Control::LoadButton: Guarded(Handle(), [this] { LoadButtonClick(); }); break;
    case Control::SaveButton: Guarded(Handle(), [this] { SaveButtonClick(); }); break;
    default: break;
  }
}

void TForm1::Command(int id, int code, HWND /*control*/) {
  // Esc (IDCANCEL) is Stop's key, taken before the dialog keys.
  if (id < kFirstId || id >= kFirstId + static_cast<int>(window::kControlCount)) return;
  const auto control = static_cast<Control>(id - kFirstId);
  if (control == Control::Memo1) {
    if (code == EN_CHANGE && !filling_editor_) Guarded(Handle(), [this] { Memo1Change(); });
  } else if (control == Control::LDirectory) {
    if (code == EN_CHANGE) Guarded(Handle(), [this] { UpdateUndo(); });
  } else if (code == BN_CLICKED) {
    Click(control);
  }
}

bool TForm1::PreTranslate(MSG& msg) {
  // The tool bar's buttons take no focus: their keys work from anywhere in
  // the window.
  if (msg.message == WM_SYSKEYDOWN && msg.wParam == 'U') {  // Alt+U
    Click(Control::bnUndo);
    return true;
  }
  if (msg.message != WM_KEYDOWN) return false;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  Control pressed = window::kForm;
  if (msg.wParam == VK_F5) pressed = shift ? Control::bnPreview : Control::bnStart;
  if (msg.wParam == VK_RETURN && ctrl) pressed = Control::bnStart;
  if (msg.wParam == VK_ESCAPE) pressed = Control::bnStop;
  if (msg.wParam == VK_F1) pressed = Control::bnHelp;
  if (msg.wParam == 'Q' && ctrl) pressed = Control::bnClose;
  if (pressed != window::kForm) {
    Click(pressed);
    return true;
  }
  // Tab leaves the pair editor, which would otherwise take it as text.
  if (msg.wParam == VK_TAB && msg.hwnd == Memo1 && !ctrl) {
    SetFocus(GetNextDlgTabItem(Handle(), Memo1, shift));
    return true;
  }
  return false;
}

LRESULT TForm1::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) PostMessageW(Handle(), kActivated, 0, 0);
      break;  // and on to the form's focus keeping
    case kActivated:
      if (!Activated()) Guarded(Handle(), [this] { FormActivate(); });
      Guarded(Handle(), [this] { UpdateUndo(); });
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lparam);
      if (header->code == TTN_GETDISPINFOW) {
        auto* tip = reinterpret_cast<NMTTDISPINFOW*>(lparam);
        const int at = static_cast<int>(header->idFrom) - kFirstId;
        if (at >= 0 && at < static_cast<int>(window::kControlCount) && !tool_hints_[at].empty()) {
          tip->lpszText = tool_hints_[at].data();
        }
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
  return ReadableOn(GetSysColor(COLOR_BTNFACE), {RGB(0, 0, 255), GetSysColor(COLOR_HOTLIGHT)}, text);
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
  HWND shown = made_[IndexOf(window::ControlOf(label))];
  SetWindowTextW(shown, Wide(text).c_str());
  if (shown == LRunning) FitToText(LRunning);  // sizes itself to its text
}

void TForm1::ShowStatusEnabled(bool enabled) { EnableWindow(LRunning, enabled); }

void TForm1::EnableTool(window::Tool tool, bool enabled) {
  EnableControl(tool == window::Tool::bnStart ? Control::bnStart : Control::bnStop, enabled);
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
  if (!ChooseFileName(Handle(),
                      {open, open ? L"Open Search/Replace pairs" : L"Save Search/Replace pairs",
                       L"Text files\0*.TXT\0", L"TXT"},
                      &name)) {
    return false;
  }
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

bool TForm1::IsOptionChecked(window::Option option) {
  HWND box = option == window::Option::cbRegex ? cbRegex : cbAllOrNothing;
  return box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TForm1::EnableControl(Control control, bool enabled) {
  HWND hwnd = ControlHandle(control);
  if (!hwnd) return;
  if (window::RowOf(control).kind == window::ControlKind::kToolButton) {
    tool_enabled_.set(IndexOf(control), enabled);
    SendMessageW(hwnd, TB_ENABLEBUTTON, IdOf(control), MAKELPARAM(enabled ? TRUE : FALSE, 0));
  } else {
    EnableWindow(hwnd, enabled ? TRUE : FALSE);
  }
}

void TForm1::SetHint(Control control, std::string_view hint) {
  if (window::RowOf(control).kind == window::ControlKind::kToolButton) {
    tool_hints_[IndexOf(control)] = Wide(hint);  // asked for when shown
  } else if (HWND hwnd = ControlHandle(control)) {
    AddHint(hwnd, hint);
  }
}

bool TForm1::AskYesNo(std::string_view question) { return winui::AskYesNo(Handle(), question); }

window::PreviewAnswer TForm1::ShowPreview(window::PreviewText& diff, std::string_view summary) {
  TPreviewDlg dialog(Handle(), diff, summary);
  return dialog.ShowModal() == mrOk ? window::PreviewAnswer::kReplaceAll : window::PreviewAnswer::kClose;
}

}  // namespace kav::winui
