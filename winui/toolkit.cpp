/*
 * Wraps the Win32 API for a program of hand-laid-out windows: message loops, message boxes, drawn
 * icons, and two window bases, Form and ModalDialog. A form is created first, then filled with
 * controls given in design units of 1/96 inch, which are kept so that fonts and places can be
 * worked out again when the DPI changes. Messages from the loops pass through DispatchOne, where
 * the form under the message may drop or consume a key before the system's dialog keys see it.
 * ModalDialog runs its own loop on the same path until a result is set, then hides its window, so
 * that one dialog can be shown repeatedly.
 */
#include "winui/toolkit.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "engine/errors.h"
#include "platform/win32_path.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0  // from Windows 8.1 on
#endif

namespace kav::winui {

namespace {

constexpr wchar_t kFormClass[] = L"KavForm";
// The control ids of a dialog's answer buttons: this one, then upwards.
constexpr int kFirstAnswerId = 0x6000;

// Per-monitor DPI calls exist from Windows 10 on; looked up so that the
// program still starts on older systems.
UINT WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Looked up on the first call and kept; null where the system lacks the function, and then the
  // screen's DPI stands in below.
  static const auto get_dpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi && hwnd) {
    const UINT dpi = get_dpi(hwnd);
    if (dpi) return dpi;
  }
  const int dpi = GetDeviceCaps(WindowDc(nullptr), LOGPIXELSY);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void RegisterFormClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  // Messages sent while the window is being created thus go to the system's handler, before the
  // window holds a pointer to its Form.
  window_class.lpfnWndProc = DefWindowProcW;  // each form installs its own on creation
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kFormClass;
  window_class.hIcon = ProgramIcon(32);
  window_class.hIconSm = ProgramIcon(16);
  RegisterClassExW(&window_class);
  registered = true;
}

// Gives the Form whose top-level window contains hwnd, or null. The class name is compared before
// the user data is read, because another kind of window may keep something else there. A name too
// long for the buffer is cut to 15 characters and so cannot equal the short form class name.
Form* FormOf(HWND hwnd) {
  HWND root = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
  if (!root) return nullptr;
  wchar_t name[16];
  if (!GetClassNameW(root, name, 16) || lstrcmpW(name, kFormClass) != 0) return nullptr;
  return reinterpret_cast<Form*>(GetWindowLongPtrW(root, GWLP_USERDATA));
}

int MessageBoxOf(HWND owner, const std::wstring& text, UINT type) {
  if (owner) owner = GetAncestor(owner, GA_ROOT);
  // The box is modal to whatever window of ours is active.
  HWND active = GetActiveWindow();
  // With neither an active window nor an owner, MB_TASKMODAL still disables this thread's
  // top-level windows while the box is open.
  return MessageBoxW(active ? active : owner, text.c_str(), kAppTitle, type | MB_TASKMODAL);
}

}  // namespace

std::wstring Wide(std::string_view utf8) { return WideFromUtf8(utf8); }
std::string Utf8(std::wstring_view wide) { return Utf8FromWide(wide); }

void ShowInformation(HWND owner, std::string_view text) { MessageBoxOf(owner, Wide(text), MB_OK); }

bool AskYesNo(HWND owner, std::string_view question) {
  return MessageBoxOf(owner, Wide(question), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) == IDYES;
}

// Shows the open or save dialog with *name as the proposal. When no file is chosen, it returns
// false and leaves *name as it was.
bool ChooseFileName(HWND owner, const FileChoice& choice, std::wstring* name) {
  std::vector<wchar_t> buffer(32768, L'\0');
  // At most 32767 characters are copied, so the last zero of the buffer stays as the terminator
  // that copy() does not write.
  name->copy(buffer.data(), std::min(name->size(), buffer.size() - 1));
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = choice.filter;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.lpstrTitle = choice.title;
  dialog.lpstrDefExt = choice.default_extension;
  dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
  if (choice.confirm_overwrite) dialog.Flags |= OFN_OVERWRITEPROMPT;
  const BOOL chosen = choice.open ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog);
  if (!chosen) return false;
  *name = buffer.data();
  return true;
}

void ShowErrorBox(HWND owner, const std::exception& error) {
  MessageBoxOf(owner, Wide(WithPeriod(error.what())), MB_OK | MB_ICONERROR);
}

void ShowUnexpectedErrorBox(HWND owner) { MessageBoxOf(owner, L"Unexpected error.", MB_OK | MB_ICONERROR); }

// The order matters: a key still held from another window is dropped before it can press a button,
// then the form's own keys come before IsDialogMessageW, which would otherwise handle Enter and
// Esc its own way. A message that none of them takes is translated and dispatched as usual.
void DispatchOne(MSG& msg) {
  if (Form* form = FormOf(msg.hwnd)) {
    if (form->HeldFromBefore(msg)) return;
    if (form->PreTranslate(msg)) return;
    if (IsDialogMessageW(form->Handle(), &msg)) return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

// Handles at most one waiting message and returns at once when there is none.
void PumpOneMessage() {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return;
  if (msg.message == WM_QUIT) {
    // PeekMessageW has already taken WM_QUIT off the queue, so it is posted again; otherwise the
    // outer loop would never end.
    PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that waits for it
    return;
  }
  DispatchOne(msg);
}

int RunMessageLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchOne(msg);
  return static_cast<int>(msg.wParam);
}

// The negative height asks for the size of the characters themselves; a positive one would include
// the internal leading. The caller owns the font.
HFONT ArialFont(int pixels, bool bold, bool smooth) {
  LOGFONTW face{};
  face.lfHeight = -pixels;
  face.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  if (!smooth) face.lfQuality = NONANTIALIASED_QUALITY;
  lstrcpyW(face.lfFaceName, L"Arial");
  return CreateFontIndirectW(&face);
}

// Gives the first choice whose lightness differs from the ground's by at least 96 on a scale of 0
// to 255. For example, RGB(0, 64, 208) has lightness 61: on white (255) it differs by 194 and is
// taken, on RGB(32, 32, 32) by 29 and is passed over. The fallback is returned untested.
COLORREF ReadableOn(COLORREF ground, std::initializer_list<COLORREF> choices, COLORREF fallback) {
  auto lightness = [](COLORREF c) { return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000; };
  for (COLORREF colour : choices) {
    if (std::abs(lightness(colour) - lightness(ground)) >= 96) return colour;
  }
  return fallback;
}

COLORREF LinkColour(COLORREF ground, COLORREF text) {
  return ReadableOn(ground, {RGB(0, 64, 208), GetSysColor(COLOR_HOTLIGHT)}, text);
}

void DrawPictureText(HDC dc, std::wstring_view text, RECT box, int pixels, COLORREF colour) {
  // Without smoothing, since DrawnIcon makes transparent just the pixels that equal its ground
  // colour: blended edges would stay behind as a coloured fringe.
  GdiObject<HFONT> font(ArialFont(pixels, /*bold=*/true, /*smooth=*/false));
  Selected in_dc(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Draws on a ground colour that the picture itself must not use, then turns that colour into
// transparency. The caller owns the icon returned.
HICON DrawnIcon(int width, int height, const std::function<void(HDC)>& draw) {
  // The bitmaps outlive the device contexts they are drawn in, and go once
  // the icon holds its own copies.
  GdiObject<HBITMAP> colour(CreateCompatibleBitmap(WindowDc(nullptr), width, height));
  // The mask: set where the ground shows.
  GdiObject<HBITMAP> mask(CreateBitmap(width, height, 1, 1, nullptr));
  {
    MemoryDc dc{WindowDc(nullptr)};
    Selected colour_in_dc(dc, colour);
    const COLORREF ground = RGB(255, 0, 255);
    {
      GdiObject<HBRUSH> fill(CreateSolidBrush(ground));
      RECT all{0, 0, width, height};
      FillRect(dc, &all, fill);
    }
    draw(dc);
    MemoryDc mask_dc(static_cast<HDC>(dc));
    Selected mask_in_dc(mask_dc, mask);
    // When a colour bitmap is copied to a monochrome one, pixels equal to the source's background
    // colour become 1 and the others 0. This one copy therefore makes the whole mask.
    SetBkColor(dc, ground);
    BitBlt(mask_dc, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // The colour bitmap is black where transparent, for the icon's XOR. The
    // mask's bits become colours by the DC's text and ground colours, which
    // the drawing may have changed.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    // Keeps the destination where the mask is 0 and clears it where the mask is 1. A ground pixel
    // meets white and turns black; a pen pixel such as RGB(0, 128, 0) meets black and stays. A
    // text colour left over from the drawing would strip its own bits from the picture.
    BitBlt(dc, 0, 0, width, height, mask_dc, 0, 0, 0x00220326);  // DSna
  }
  // Made after the block has closed both device contexts, since CreateIconIndirect needs bitmaps
  // that are not selected into one.
  ICONINFO info{TRUE, 0, 0, mask, colour};
  return CreateIconIndirect(&info);
}

// The button's icon belongs to this function's callers as a chain: the new one is handed over, and
// the one it replaces is destroyed here. An icon also used elsewhere must therefore not be passed.
void SetButtonIcon(HWND button, HICON icon) {
  HICON old = reinterpret_cast<HICON>(SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
  if (old) DestroyIcon(old);
}

void SetPicture(HWND button, Picture picture, int size) {
  SetButtonIcon(button, DrawnIcon(size, size, [picture, size](HDC dc) {
    // The shapes are laid out on a 16 by 16 grid and scaled to the size asked for: at 32 pixels,
    // s(3) is 6. The pen stays at least 2 pixels wide, even at sizes below 16.
    auto s = [size](int v) { return MulDiv(v, size, 16); };
    const bool green = picture == Picture::kOk || picture == Picture::kYes;
    GdiObject<HPEN> pen(CreatePen(PS_SOLID, std::max(2, s(2)),
                                  green ? RGB(0, 128, 0) : RGB(192, 0, 0)));
    Selected pen_in_dc(dc, pen);
    // Keeps the barred circle hollow; Ellipse would otherwise fill it with the device context's
    // brush.
    Selected no_brush(dc, GetStockObject(NULL_BRUSH));
    switch (picture) {
      case Picture::kOk:
      case Picture::kYes:  // a tick
        MoveToEx(dc, s(3), s(8), nullptr);
        LineTo(dc, s(6), s(12));
        LineTo(dc, s(13), s(3));
        break;
      case Picture::kCancel:
      case Picture::kAbort:  // a cross
        MoveToEx(dc, s(3), s(3), nullptr);
        LineTo(dc, s(13), s(13));
        MoveToEx(dc, s(13), s(3), nullptr);
        LineTo(dc, s(3), s(13));
        break;
      case Picture::kNo:  // a barred circle
        Ellipse(dc, s(2), s(2), s(14), s(14));
        MoveToEx(dc, s(4), s(4), nullptr);
        LineTo(dc, s(12), s(12));
        break;
      case Picture::kHelp:  // a question mark
        DrawPictureText(dc, L"?", {0, 0, size, size}, s(14), LinkColour());
        break;
    }
  }));
}

// Loaded without sharing, so the icon belongs to whoever asked for it. Null when the program has
// no such resource.
HICON ProgramIcon(int size) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
}

// Form.

Form::Form() = default;

Form::~Form() {
  if (hwnd_) {
    // Destroying the window sends it more messages. With the pointer cleared, Procedure passes
    // them to the system instead of calling into an object whose derived part is already gone.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

// Design units to pixels: 8 is 8 at 96 DPI and 12 at 144. MulDiv rounds to the nearest pixel.
int Form::Scale(int length) const { return MulDiv(length, dpi_, 96); }

// Makes both fonts anew for the present DPI and point size. Controls keep the handle they were
// last given, so a caller must send WM_SETFONT to the children afterwards, as FitFont and
// PlaceChildren do.
void Form::MakeFonts() {
  // The system's message font at 8 points, the size the layout was made for.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  LOGFONTW face = metrics.lfMessageFont;
  // The size is in tenths of a point, 720 to the inch: 80 at 96 DPI gives 10.67, rounded to 11
  // pixels.
  face.lfHeight = -MulDiv(points_tenths_, dpi_, 720);
  face.lfWidth = 0;
  face.lfWeight = FW_NORMAL;
  font_.reset(CreateFontIndirectW(&face));
  face.lfWeight = FW_BOLD;
  bold_font_.reset(CreateFontIndirectW(&face));
}

// Must run before controls, hints or frames are added, for they need the window and its DPI. The
// size given is that of the client area in design units. The window is first made at a provisional
// size, because its DPI can be asked for only once it exists, and is then resized with its frame
// added.
void Form::CreateForm(const wchar_t* caption, int width, int height, HWND owner) {
  RegisterFormClass();
  client_ = {width, height};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT | (owner ? WS_EX_DLGMODALFRAME : WS_EX_APPWINDOW), kFormClass,
                          caption, style, CW_USEDEFAULT, CW_USEDEFAULT, width, height, owner, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Form::Procedure));
  dpi_ = static_cast<int>(WindowDpi(hwnd_));
  MakeFonts();
  RECT frame{0, 0, Scale(width), Scale(height)};
  AdjustWindowRectEx(&frame, style, FALSE, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// True for the repeats of a key that went down before this window was active. If Enter opens a
// dialog and stays down, its repeats arrive with bit 30 set and no first press noted here, so
// DispatchOne drops them and they cannot answer the dialog. The note is made at the first press
// and removed at the release.
bool Form::HeldFromBefore(const MSG& msg) {
  const std::size_t key = msg.wParam & 0xFF;
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (!(msg.lParam & (1L << 30))) {  // a first press, not a repeat
        pressed_here_.set(key);
        return false;
      }
      return !pressed_here_.test(key);
    case WM_KEYUP:
    case WM_SYSKEYUP:
      pressed_here_.reset(key);
      return false;
    default:
      return false;
  }
}

// The hint window is made with the first hint and shared by the rest. Removing the control's tool
// before adding it lets a second call for the same control replace the text.
void Form::AddHint(HWND control, std::string_view text) {
  if (!hints_) {
    hints_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  }
  std::wstring wide = Wide(text);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = hwnd_;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = wide.data();  // copied by the hint window
  SendMessageW(hints_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(hints_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Form::SetCaption(std::string_view text) { SetWindowTextW(hwnd_, Wide(text).c_str()); }

HWND Form::Add(const wchar_t* window_class, std::string_view text, DWORD style, int left, int top, int width,
               int height, int id, DWORD ex_style, bool bold) {
  HWND child = CreateWindowExW(ex_style, window_class, Wide(text).c_str(),
                               WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, Scale(left), Scale(top),
                               Scale(width), Scale(height), hwnd_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                               nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(bold)), FALSE);
  // The place is kept in design units beside the window. The design height is kept apart as well,
  // because FitToText rewrites the rectangle and still needs the original as its lower limit.
  children_.push_back({child, {left, top, left + width, top + height}, height, bold, false});
  // The first control with a tab stop receives the focus unless another is chosen before the form
  // is shown.
  if (!focus_ && (style & WS_TABSTOP)) focus_ = child;
  return child;
}

void Form::AddFrame(int left, int top, int width, int height) {
  frames_.push_back({left, top, left + width, top + height});
}

// Tries 8, 7.5, 7 and 6.5 points and stops at the first size where the captions of buttons and
// labels fit; if none does, the smallest stays. Called once the controls and their texts are in
// place. At 96 DPI, a push button 96 wide has room for 88 pixels of text, a label 120 wide for
// 124.
void Form::FitFont() {
  for (int tenths : {80, 75, 70, 65}) {
    points_tenths_ = tenths;
    MakeFonts();
    bool fits = true;
    WindowDc dc(hwnd_);
    for (const Child& child : children_) {
      wchar_t name[16];
      GetClassNameW(child.hwnd, name, 16);
      const LONG style = GetWindowLongW(child.hwnd, GWL_STYLE);
      int spare = 0;  // what the control needs besides its text
      if (lstrcmpiW(name, L"BUTTON") == 0) {
        const LONG kind = style & BS_TYPEMASK;
        spare = kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX ? Scale(18) : Scale(8);
      } else if (child.auto_size) {
        spare = -Scale(4);  // a label may grow into the gap before its neighbour
      } else {
        continue;
      }
      const int length = GetWindowTextLengthW(child.hwnd);
      if (length == 0) continue;
      std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
      GetWindowTextW(child.hwnd, text.data(), length + 1);
      text.resize(static_cast<std::size_t>(length));
      std::wstring shown;
      // An ampersand that marks an access key takes no room on the screen, so it is not measured,
      // except where the style shows it as it is.
      for (wchar_t c : text) {
        if (c != L'&' || (style & SS_NOPREFIX)) shown += c;
      }
      SIZE size{};
      {
        Selected font(dc, FontOf(child.bold));
        GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
      }
      if (size.cx + spare > Scale(child.design.right - child.design.left)) fits = false;
    }
    if (fits) break;
  }
  // The trials above replaced the fonts that the controls were created with. The new ones must be
  // set before the labels are fitted, since FitToText measures with the font the label reports.
  for (const Child& child : children_) {
    SendMessageW(child.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(child.bold)), TRUE);
  }
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].auto_size) FitToText(children_[i].hwnd);
  }
}

HWND Form::AddLabel(std::string_view text, int left, int top, int width, int height, bool bold) {
  HWND label = Add(L"STATIC", text, SS_LEFTNOWORDWRAP | SS_NOPREFIX, left, top, width, height, 0, 0, bold);
  // Marks the child that Add has just appended, so nothing may come between the two. The label
  // keeps its given width until FitFont or FitToText measures it.
  children_.back().auto_size = true;
  return label;
}

void Form::FitToText(HWND label) {
  const int length = GetWindowTextLengthW(label);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(label, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  // Measured as the label draws it, overhangs included.
  RECT drawn{0, 0, 0, 0};
  TEXTMETRICW metrics{};
  {
    WindowDc dc(label);
    Selected font(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    DrawTextW(dc, text.c_str(), length, &drawn, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS);
    GetTextMetricsW(dc, &metrics);
  }
  for (Child& child : children_) {
    if (child.hwnd != label) continue;
    // Never lower than its design height, so that no descender is cut.
    const int height = std::max<int>({metrics.tmHeight, drawn.bottom, Scale(child.design_height)});
    SetWindowPos(label, nullptr, 0, 0, drawn.right, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The fitted size goes back to design units so that PlaceChildren keeps it at another DPI. The
    // extra unit makes up for rounding: 100 pixels at 144 DPI become 67 + 1 = 68 units, which
    // scale to 102, so the text is not cut.
    child.design.right = child.design.left + MulDiv(drawn.right, 96, dpi_) + 1;  // rounded up
    child.design.bottom = child.design.top + MulDiv(height, 96, dpi_) + 1;
  }
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Form::PlaceChildren() {
  for (const Child& child : children_) {
    SetWindowPos(child.hwnd, nullptr, Scale(child.design.left), Scale(child.design.top),
                 Scale(child.design.right - child.design.left), Scale(child.design.bottom - child.design.top),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(child.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(child.bold)), TRUE);
  }
}

// Uses the work area of the window's own monitor, which leaves out the taskbar and need not start
// at 0.
void Form::Centre() {
  RECT window;
  GetWindowRect(hwnd_, &window);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  const int width = window.right - window.left, height = window.bottom - window.top;
  SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK Form::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!form) return DefWindowProcW(hwnd, message, wparam, lparam);
  try {
    return form->WindowProc(message, wparam, lparam);
  } catch (const std::exception& error) {
    ShowErrorBox(hwnd, error);
    return 0;
  } catch (...) {
    // Nothing may unwind through the system's frames, whatever was thrown.
    ShowUnexpectedErrorBox(hwnd);
    return 0;
  }
}

LRESULT Form::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      Command(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, LabelColour(reinterpret_cast<HWND>(lparam)));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_ACTIVATE: {
      // The focused control goes and comes back with the window's activation.
      HWND focused = GetFocus();
      // A key released while another window is active sends no WM_KEYUP here. Its stale note would
      // let later repeats through, so the notes are dropped at both activation and deactivation.
      pressed_here_.reset();
      if (LOWORD(wparam) == WA_INACTIVE) {
        if (focused && IsChild(hwnd_, focused)) focus_ = focused;
      } else if (focus_ && !(focused && IsChild(hwnd_, focused))) {
        SetFocus(focus_);
      }
      return 0;
    }
    case WM_PAINT: {
      PaintDc dc(hwnd_);
      for (const RECT& frame : frames_) {
        RECT place{Scale(frame.left), Scale(frame.top), Scale(frame.right), Scale(frame.bottom)};
        // A frame at most 2 units high is drawn as a separating line, without sides.
        if (frame.bottom - frame.top <= 2) {
          DrawEdge(dc, &place, BDR_SUNKENOUTER, BF_TOP | BF_BOTTOM);
        } else {
          DrawEdge(dc, &place, BDR_SUNKENOUTER, BF_RECT);
        }
      }
      return 0;
    }
    case WM_DPICHANGED: {
      // The new DPI comes first, since the fonts and places are computed from it. DpiChanged comes
      // last, so that an override finds Scale, the fonts and the controls up to date.
      dpi_ = HIWORD(wparam);
      MakeFonts();
      PlaceChildren();
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      DpiChanged();
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_, message, wparam, lparam);
  }
}

// ModalDialog.

LRESULT ModalDialog::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:  // the close box, Alt+F4 and the window menu's Close
      // The window is not destroyed: setting the result ends ShowModal's loop, which hides it.
      // While it is hidden there is no loop to end, and the request is ignored.
      if (IsWindowVisible(Handle())) SetModalResult(mrCancel);
      return 0;
    case DM_GETDEFID:
      // IsDialogMessageW asks for the default button this way; the answer follows default_look_,
      // which moves with the focus.
      return default_look_ == window::kNoButton ? 0 : MAKELRESULT(kFirstAnswerId + default_look_, DC_HASDEFID);
    case WM_COMMAND: {
      const int index = LOWORD(wparam) - kFirstAnswerId;
      if (index < 0 || index >= static_cast<int>(answers_.size())) break;
      if (HIWORD(wparam) == BN_CLICKED) {
        const window::DialogButton& answer = answers_[static_cast<std::size_t>(index)];
        // An answer with mrNone leaves the dialog open and does its work in AnswerClick alone. For
        // the others the result is set first, then AnswerClick runs before the loop sees it.
        if (answer.result != mrNone) SetModalResult(answer.result);
        AnswerClick(index);
      }
      return 0;
    }
  }
  return Form::WindowProc(message, wparam, lparam);
}

// The index is the button's position in both lists, its offset from the first control id, and the
// number given to AnswerClick. The order of the calls therefore matters to a dialog that tells its
// buttons apart by number.
HWND ModalDialog::AddAnswer(const window::DialogButton& button, int left, int top, int width, int height,
                            bool bold) {
  const int index = static_cast<int>(answers_.size());
  HWND hwnd = Add(L"BUTTON", button.caption, (button.is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP,
                  left, top, width, height, kFirstAnswerId + index, 0, bold);
  answers_.push_back(button);
  answer_buttons_.push_back(hwnd);
  if (button.is_default) default_look_ = index;
  return hwnd;
}

int ModalDialog::FocusedAnswer() const {
  HWND focus = GetFocus();
  for (std::size_t i = 0; i < answer_buttons_.size(); ++i) {
    if (answer_buttons_[i] == focus) return static_cast<int>(i);
  }
  return window::kNoButton;
}

// Goes through WM_COMMAND like a mouse click, so keys and mouse share one path. A disabled button
// ignores it. The index must be that of an existing answer.
void ModalDialog::Press(int index) {
  HWND button = answer_buttons_[static_cast<std::size_t>(index)];
  if (!IsWindowEnabled(button)) return;
  SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(kFirstAnswerId + index, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void ModalDialog::FollowFocus() {
  if (answers_.empty()) return;
  default_look_ = window::DefaultButtonOf(answers_, FocusedAnswer());
  // The system's dialog keys may also have moved the look: every button is
  // set as it should be, and only a change is drawn.
  for (std::size_t i = 0; i < answer_buttons_.size(); ++i) {
    const LONG_PTR style = static_cast<int>(i) == default_look_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if ((GetWindowLongPtrW(answer_buttons_[i], GWL_STYLE) & BS_TYPEMASK) != style) {
      SendMessageW(answer_buttons_[i], BM_SETSTYLE, static_cast<WPARAM>(style), TRUE);
    }
  }
}

// True when the key has been dealt with and must go no further. Enter and Esc are taken as key
// presses, letters and digits as characters, which appear only after a key press has been
// translated.
bool ModalDialog::PreTranslate(MSG& msg) {
  if (answers_.empty()) return false;
  window::KeyPress key{window::DialogKey::kEnter};
  switch (msg.message) {
    case WM_KEYDOWN:
      if (msg.wParam == VK_RETURN) {
        key.key = window::DialogKey::kEnter;
      } else if (msg.wParam == VK_ESCAPE) {
        key.key = window::DialogKey::kEscape;
      } else {
        return false;
      }
      break;
    case WM_CHAR:
    case WM_SYSCHAR:  // with Alt
      // Characters from 0x80 on are left to the control, so the narrowing to char below loses
      // nothing.
      if (msg.wParam >= 0x80 || !IsCharAlphaNumericW(static_cast<wchar_t>(msg.wParam))) return false;
      key = {window::DialogKey::kLetter, static_cast<char>(msg.wParam), msg.message == WM_SYSCHAR};
      break;
    default:
      return false;
  }
  const auto cancel = std::find_if(answers_.begin(), answers_.end(), [](const auto& b) { return b.is_cancel; });
  // Without a cancel button Esc does nothing, whichever control has the
  // focus (a multi-line box would take it as a close request).
  if (key.key == window::DialogKey::kEscape && cancel == answers_.end()) return true;
  HWND focus = GetFocus();
  const int focused = FocusedAnswer();
  if (focus && focused == window::kNoButton) {
    // A control that takes Enter or Esc itself (an open drop-down list, a
    // multi-line box) keeps it; one that takes letters keeps those.
    const LRESULT code = SendMessageW(focus, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
    if (key.key != window::DialogKey::kLetter && (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) return false;
  }
  // In a control that wants characters, such as an edit box, a plain letter is text; ActionOfKey
  // is told so when it chooses the button.
  const bool typing = focus && focused == window::kNoButton &&
                      (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS);
  const window::KeyAction action = window::ActionOfKey(key, answers_, focused, typing);
  // Enter or Esc without a button to press is still swallowed, so that IsDialogMessageW does not
  // act on it; a letter goes on to the focused control.
  if (action.button == window::kNoButton) return key.key != window::DialogKey::kLetter;
  if (action.takes_focus) SetFocus(answer_buttons_[static_cast<std::size_t>(action.button)]);
  Press(action.button);
  FollowFocus();
  return true;
}

ModalResult ModalDialog::ShowModal() {
  // Every other window of the program is disabled while the dialog is shown.
  std::vector<HWND> disabled;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM list) -> BOOL {
        // Windows that are already disabled stay off the list. When one dialog opens another, the
        // inner one thus re-enables the outer dialog at its end, but not the windows that the
        // outer one had disabled.
        if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&disabled));
  for (HWND hwnd : disabled) {
    if (hwnd != Handle()) EnableWindow(hwnd, FALSE);
  }
  if (!shown_before_) {
    FirstPlace();
    shown_before_ = true;
  }
  // Clears the answer of an earlier showing, which would otherwise end the loop before it began.
  result_ = mrNone;
  ShowWindow(Handle(), SW_SHOW);
  SetForegroundWindow(Handle());
  if (focus_) SetFocus(focus_);
  FollowFocus();

  bool quit = false;
  int quit_code = 0;
  MSG msg;
  while (result_ == mrNone) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {  // the program is ending
      quit = true;
      quit_code = static_cast<int>(msg.wParam);
      result_ = mrCancel;
      break;
    }
    DispatchOne(msg);
    FollowFocus();
  }
  HWND focused = GetFocus();
  // Noted before hiding takes the focus away, so that the next showing starts at the same control.
  if (focused && GetAncestor(focused, GA_ROOT) == Handle()) focus_ = focused;
  for (HWND hwnd : disabled) {
    if (hwnd != Handle()) EnableWindow(hwnd, TRUE);
  }
  // The owner was enabled first, so that hiding the dialog activates it.
  ShowWindow(Handle(), SW_HIDE);
  // This loop has consumed WM_QUIT. Posting it again, with its code, lets an enclosing dialog and
  // the main loop end as well; the caller here sees mrCancel.
  if (quit) PostQuitMessage(quit_code);
  return result_;
}

}  // namespace kav::winui
