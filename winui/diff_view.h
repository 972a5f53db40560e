// The preview's view of a diff on Win32: read-only, monospaced, one line
// per row, removed and added lines on tints of the system's window colour.
// Its lines are window/diff_lines.h's, kept once; it paints only the rows
// in sight, so a view of tens of millions of lines costs little more than
// their text.
#pragma once

#include <cstdint>

#include "window/diff_lines.h"
#include "winui/toolkit.h"

namespace kav::winui {

class TDiffView {
 public:
  // The window class a form adds the view's window with (Form::Add); the
  // view then takes it over with Attach.
  static const wchar_t* ClassName();
  void Attach(HWND hwnd);

  window::DiffLines& Lines() { return lines_; }
  // The lines changed: the scroll bars follow, the top line goes first.
  void LinesChanged();
  // The view's font for a window at `dpi`.
  void SetDpi(int dpi);

  std::int64_t TopLine() const { return top_; }
  // Puts `line` at the top, as far as the lines below it fill the view.
  void ScrollToLine(std::int64_t line);

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  void Paint();
  void UpdateScrollBars();
  int Rows() const;
  void ScrollBy(int bar, int request);
  void ShiftTo(int pixels);

  HWND hwnd_ = nullptr;
  window::DiffLines lines_;
  GdiObject<HFONT> font_{nullptr};
  GdiObject<HFONT> bold_font_{nullptr};
  int row_height_ = 16;
  int column_width_ = 8;
  std::int64_t top_ = 0;
  int shift_ = 0;  // pixels scrolled to the right
};

}  // namespace kav::winui
