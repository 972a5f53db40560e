// What the Win32 windows rely on: windows built in code at design positions
// scaled to the monitor's DPI, modal showing that returns a ModalResult, the
// message hand-over of one message, the information and error boxes, and the
// guard that shows a failure of a handler in the error box.
#pragma once

#include <bitset>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/run/modal_result.h"
#include "platform/win32_windows.h"
#include "window/dialog_keys.h"

namespace kav::winui {

// The application title: task bar and every message box.
inline constexpr wchar_t kAppTitle[] = L"KAV";

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The information box: caption "KAV", no icon, one "OK".
void ShowInformation(HWND owner, std::string_view text);
// A question with Yes (the default button) and No, caption "KAV"; true for Yes.
bool AskYesNo(HWND owner, std::string_view question);
// The error box: caption "KAV", error icon, the message with a final period.
void ShowErrorBox(HWND owner, const std::exception& error);
// The error box for a failure that is no std::exception: "Unexpected error."
void ShowUnexpectedErrorBox(HWND owner);

// The system's file dialog, to open a file or to save as one: `name` is the
// file it shows first and, when the user chooses, the file chosen; false
// when the user cancels. `filter` pairs a description with patterns, each
// ended by a null character.
struct FileChoice {
  bool open;
  const wchar_t* title;
  const wchar_t* filter;
  const wchar_t* default_extension;
  bool confirm_overwrite = false;  // an existing file is replaced only after a question
};
bool ChooseFileName(HWND owner, const FileChoice& choice, std::wstring* name);

// Runs a handler of ours and shows a failure that ends it in the error box:
// an exception must never unwind through the system's frames.
template <class Handler>
bool Guarded(HWND owner, Handler&& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& error) {
    ShowErrorBox(owner, error);
    return false;
  } catch (...) {
    ShowUnexpectedErrorBox(owner);
    return false;
  }
}

// Hands one message to its window the way the message loop does: the
// window's own keys first, then the dialog keys (Tab, Enter, Esc, access
// letters), then translation and dispatch.
void DispatchOne(MSG& msg);
// Handles at most one pending message; never waits.
void PumpOneMessage();
// The message loop, until WM_QUIT.
int RunMessageLoop();

// Device contexts and GDI objects are given back however a scope is left.
// A window's device context (the screen's for null), from GetDC.
class WindowDc {
 public:
  explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(hwnd_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  operator HDC() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// A memory device context like `like`.
class MemoryDc {
 public:
  explicit MemoryDc(HDC like) : dc_(CreateCompatibleDC(like)) {}
  ~MemoryDc() {
    if (dc_) DeleteDC(dc_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  operator HDC() const { return dc_; }

 private:
  HDC dc_;
};

// A pen, brush, font or bitmap of ours, deleted at the end. Declared before
// the Selected that puts it into a device context, so that it is out of the
// context when it goes.
template <class Object>
class GdiObject {
 public:
  explicit GdiObject(Object object) : object_(object) {}
  ~GdiObject() {
    if (object_) DeleteObject(object_);
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  operator Object() const { return object_; }
  Object release() { return std::exchange(object_, nullptr); }
  // Takes `object` in place of the one held, which is deleted.
  void reset(Object object) {
    if (object_ && object_ != object) DeleteObject(object_);
    object_ = object;
  }

 private:
  Object object_;
};

// An object selected into a device context; the one it replaced goes back.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  ~Selected() { SelectObject(dc_, old_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// A pen and a brush of ours in a device context for as long as this lives;
// `fill` CLR_INVALID draws shapes hollow.
class PenAndBrush {
 public:
  PenAndBrush(HDC dc, COLORREF line, int width, COLORREF fill = CLR_INVALID)
      : pen_(CreatePen(PS_SOLID, width, line)),
        brush_(fill == CLR_INVALID ? nullptr : CreateSolidBrush(fill)),
        pen_in_(dc, pen_),
        brush_in_(dc, fill == CLR_INVALID ? GetStockObject(NULL_BRUSH) : static_cast<HGDIOBJ>(brush_)) {}

 private:
  GdiObject<HPEN> pen_;
  GdiObject<HBRUSH> brush_;
  Selected pen_in_;
  Selected brush_in_;
};

// A window's painting between BeginPaint and EndPaint.
class PaintDc {
 public:
  explicit PaintDc(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &paint_)) {}
  ~PaintDc() { EndPaint(hwnd_, &paint_); }
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;
  operator HDC() const { return dc_; }
  const RECT& Dirty() const { return paint_.rcPaint; }

 private:
  HWND hwnd_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// A top-level window built in code. Positions and sizes are given in pixels
// at 96 dpi and follow the window's monitor DPI.
class Form {
 public:
  Form();
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND Handle() const { return hwnd_; }
  // Scales a design length to the window's DPI.
  int Scale(int length) const;
  HFONT Font() const { return font_; }
  HFONT BoldFont() const { return bold_font_; }
  HFONT FontOf(bool bold) const { return bold ? bold_font_ : font_; }

  // The control with keyboard focus when the form is shown next.
  void SetFirstFocus(HWND control) { focus_ = control; }

  // The form's own keys; true when handled.
  virtual bool PreTranslate(MSG& /*msg*/) { return false; }
  // True for the repeats of a key held down since before this window took
  // the keyboard: a close key or an answer held a moment too long must not
  // go on to close or answer the window shown next.
  bool HeldFromBefore(const MSG& msg);

  void SetCaption(std::string_view text);
  // Shows `text` as the hint of `control` while the mouse rests on it; a
  // hint given before is replaced.
  void AddHint(HWND control, std::string_view text);

 protected:
  // Creates the window hidden, with a client area of `width` x `height`.
  void CreateForm(const wchar_t* caption, int width, int height, HWND owner);
  // Adds a control at a design place; the first added lies on top, and Tab
  // visits WS_TABSTOP controls in the order they were added.
  HWND Add(const wchar_t* window_class, std::string_view text, DWORD style, int left, int top, int width,
           int height, int id = 0, DWORD ex_style = 0, bool bold = false);
  // A caption label: one line, sized to its text once the font is chosen.
  HWND AddLabel(std::string_view text, int left, int top, int width, int height, bool bold = false);
  // A lowered frame drawn on the form itself at a design place; a line when
  // its height is 2 or less.
  void AddFrame(int left, int top, int width, int height);
  // Makes the form's font smaller, down to 6.5 points, until the design
  // texts of its labels, buttons and check boxes fit their boxes: the design
  // was measured in a narrower font than most systems have.
  void FitFont();
  // Sizes a label to its text, keeping its place.
  void FitToText(HWND label);
  // Centres the window on its monitor's work area.
  void Centre();

  virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  virtual void Command(int /*id*/, int /*code*/, HWND /*control*/) {}
  // A label's text colour; the system's window text colour unless overridden.
  virtual COLORREF LabelColour(HWND /*label*/) { return GetSysColor(COLOR_WINDOWTEXT); }
  // The DPI changed: controls have been placed and fonts made anew.
  virtual void DpiChanged() {}

  HWND focus_ = nullptr;

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void MakeFonts();
  void PlaceChildren();

  struct Child {
    HWND hwnd;
    RECT design;
    int design_height;  // as given, before a label is sized to its text
    bool bold;
    bool auto_size;
  };
  HWND hwnd_ = nullptr;
  HWND hints_ = nullptr;  // the hint window, made at the first hint
  int dpi_ = 96;
  SIZE client_{};
  GdiObject<HFONT> font_{nullptr};
  GdiObject<HFONT> bold_font_{nullptr};
  std::vector<Child> children_;
  std::vector<RECT> frames_;
  int points_tenths_ = 80;  // the font's size
  std::bitset<256> pressed_here_;  // keys first pressed since the window was activated
};

// A form shown modally: ShowModal returns its ModalResult. The close box
// and the window menu's Close give mrCancel, and so does the end of the
// program. Centred at its first showing, then where it was left; the focused
// control is kept between showings.
class ModalDialog : public Form {
 public:
  ModalResult ShowModal();
  // Stores the result; a result other than mrNone closes the dialog once the
  // current message is handled.
  void SetModalResult(ModalResult result) { result_ = result; }
  ModalResult GetModalResult() const { return result_; }

  // Enter, Esc and the access letters press the answer buttons as
  // window/dialog_keys.h says.
  bool PreTranslate(MSG& msg) override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  // Adds a push button that answers the dialog: a press stores its result,
  // then AnswerClick runs. Enter presses the focused answer button, else the
  // default one, and the default-button look follows the focus.
  HWND AddAnswer(const window::DialogButton& button, int left, int top, int width, int height, bool bold = false);
  // A press of answer button `index` (in the order added), after its result is stored.
  virtual void AnswerClick(int /*index*/) {}
  // Where the dialog is put at its first showing; centred unless overridden.
  virtual void FirstPlace() { Centre(); }

 private:
  int FocusedAnswer() const;
  void Press(int index);
  // Gives the default-button look to the button Enter would press.
  void FollowFocus();

  ModalResult result_ = mrNone;
  bool shown_before_ = false;
  std::vector<window::DialogButton> answers_;
  std::vector<HWND> answer_buttons_;
  int default_look_ = window::kNoButton;
};

// The bitmap button kinds' captions, results and roles, beside the run
// dialogs' own in window/dialog_keys.h.
inline constexpr window::DialogButton kOkButton{"OK", mrOk, true, false};
inline constexpr window::DialogButton kCancelButton{"Cancel", mrCancel, false, true};
inline constexpr window::DialogButton kHelpButton{"&Help", mrNone};

// Arial `pixels` high, for the pictures' letters and the dialogs' own
// texts; without smoothed edges when `smooth` is false.
HFONT ArialFont(int pixels, bool bold, bool smooth = true);

// The first of `choices` readable on `ground` (far enough apart in
// lightness), else `fallback`.
COLORREF ReadableOn(COLORREF ground, std::initializer_list<COLORREF> choices, COLORREF fallback);
// The colour of links and of the pictures drawn as links, on `ground`:
// blue where it reads there, else the system's link colour (the dark schemes
// change it with the ground), else `text`.
COLORREF LinkColour(COLORREF ground = GetSysColor(COLOR_BTNFACE), COLORREF text = GetSysColor(COLOR_BTNTEXT));

// Draws `text` in bold Arial `pixels` high, centred in `box`, without
// smoothing its edges (a picture's ground may become see-through).
void DrawPictureText(HDC dc, std::wstring_view text, RECT box, int pixels, COLORREF colour);

// An icon of width x height pixels from what `draw` paints on a magenta
// ground, which becomes transparent.
HICON DrawnIcon(int width, int height, const std::function<void(HDC)>& draw);
// Shows `icon` left of a button's caption; the button owns it.
void SetButtonIcon(HWND button, HICON icon);

// The bitmap button kinds' standard pictures, shown left of the caption.
enum class Picture { kOk, kCancel, kHelp, kYes, kNo, kAbort };
void SetPicture(HWND button, Picture picture, int size);

// The program's icon, from the resources.
HICON ProgramIcon(int size);

}  // namespace kav::winui
