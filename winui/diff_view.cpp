/*
 * Draws a scrollable list of diff lines in a window of its own and turns scroll bar, wheel and key
 * input into two positions: the top line and a pixel shift to the right. Input handlers compute a
 * wanted position, which may lie out of range; UpdateScrollBars then clamps it, sets both bars,
 * and a repaint follows. Painting reads those positions and fetches just the text in sight. Attach
 * has to come before SetDpi, which measures the font in the window's own device context.
 */
#include "winui/diff_view.h"

#include <algorithm>
#include <climits>
#include <string>

namespace kav::winui {

namespace {

constexpr wchar_t kClass[] = L"KavDiffView";

COLORREF ColourOf(window::Rgb rgb) {
  return RGB(rgb.red, rgb.green, rgb.blue);
}

window::Rgb RgbOf(COLORREF colour) { return {GetRValue(colour), GetGValue(colour), GetBValue(colour)}; }

}  // namespace

const wchar_t* TDiffView::ClassName() {
  // The static's initializer runs at the first call only, so asking for the name again does not
  // register the class twice.
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    // A resize invalidates the whole window, so WM_SIZE needs to update only the bars, even when
    // the clamp there moves the top line.
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &TDiffView::Procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.lpszClassName = kClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  (void)registered;
  return kClass;
}

void TDiffView::Attach(HWND hwnd) {
  hwnd_ = hwnd;
  // Procedure finds the view through this pointer. Messages sent before it is set, such as those
  // during creation, get the default handling.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void TDiffView::SetDpi(int dpi) {
  LOGFONTW face{};
  // A negative height asks for the character height without internal leading: 9 points at 96 dpi
  // give 9 * 96 / 72 = 12 pixels.
  face.lfHeight = -MulDiv(9, dpi, 72);
  face.lfWeight = FW_NORMAL;
  face.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  lstrcpyW(face.lfFaceName, L"Courier New");
  font_.reset(CreateFontIndirectW(&face));
  face.lfWeight = FW_BOLD;
  bold_font_.reset(CreateFontIndirectW(&face));
  TEXTMETRICW metrics{};
  {
    WindowDc dc(hwnd_);
    Selected font(dc, font_);
    GetTextMetricsW(dc, &metrics);
  }
  // Both sizes are divisors in Rows and Paint, so neither may be zero, even if the metrics could
  // not be read.
  row_height_ = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
  column_width_ = std::max<int>(1, metrics.tmAveCharWidth);
  UpdateScrollBars();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void TDiffView::LinesChanged() {
  top_ = 0;
  shift_ = 0;
  UpdateScrollBars();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

int TDiffView::Rows() const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  // Counts whole rows only, so that the last line can be scrolled fully into sight; at least one,
  // for a window with no height.
  return std::max(1, static_cast<int>(client.bottom) / row_height_);
}

void TDiffView::UpdateScrollBars() {
  if (!hwnd_) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  const int rows = Rows();
  // A scroll bar counts in int: a view of more lines than that is not made
  // (64 MiB of diff holds at most 32 million lines).
  const std::int64_t last_top = std::max<std::int64_t>(0, lines_.Count() - rows);
  // Keeps the view filled at the end: with 100 lines and 30 rows the top line is at most 70. A
  // diff shorter than the view stays at 0.
  top_ = std::clamp<std::int64_t>(top_, 0, last_top);
  // The system limits the thumb to nMax - nPage + 1, here 99 - 30 + 1 = 70, which matches
  // last_top. SIF_DISABLENOSCROLL greys a bar that is not needed instead of hiding it, so the
  // client area measured above keeps its size.
  SCROLLINFO vertical{sizeof vertical, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0,
                      static_cast<int>(std::max<std::int64_t>(0, lines_.Count() - 1)), static_cast<UINT>(rows),
                      static_cast<int>(top_), 0};
  SetScrollInfo(hwnd_, SB_VERT, &vertical, TRUE);
  // Computed in 64 bits and capped, so the narrowing to int below cannot overflow on a very long
  // line. The two extra columns leave room after the longest one.
  const std::int64_t width = std::min<std::int64_t>(
      static_cast<std::int64_t>(lines_.Longest()) * column_width_ + 2 * column_width_, INT_MAX / 2);
  shift_ = static_cast<int>(std::clamp<std::int64_t>(shift_, 0, std::max<std::int64_t>(0, width - client.right)));
  SCROLLINFO horizontal{sizeof horizontal, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0,
                        static_cast<int>(width) - 1, static_cast<UINT>(std::max<LONG>(1, client.right)), shift_, 0};
  SetScrollInfo(hwnd_, SB_HORZ, &horizontal, TRUE);
}

void TDiffView::ScrollToLine(std::int64_t line) {
  // Any value will do here, negative or past the end, because UpdateScrollBars clamps it before
  // the repaint.
  top_ = line;
  UpdateScrollBars();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void TDiffView::ShiftTo(int pixels) {
  shift_ = pixels;
  UpdateScrollBars();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void TDiffView::ScrollBy(int bar, int request) {
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(hwnd_, bar, &info);
  const bool lines = bar == SB_VERT;
  const std::int64_t step = lines ? 1 : column_width_ * 4;
  const std::int64_t page = lines ? Rows() : static_cast<std::int64_t>(info.nPage);
  const std::int64_t now = lines ? top_ : shift_;
  std::int64_t to = now;
  switch (request) {
    case SB_LINEUP: to = now - step; break;
    case SB_LINEDOWN: to = now + step; break;
    case SB_PAGEUP: to = now - page; break;
    case SB_PAGEDOWN: to = now + page; break;
    case SB_TOP: to = 0; break;
    // For the vertical bar this is the last line, beyond the last valid top; the clamp brings it
    // back so that the end fills the view.
    case SB_BOTTOM: to = info.nMax; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = info.nTrackPos; break;  // 32 bits, unlike the message's
    // SB_ENDSCROLL arrives here when the user lets go, and must not move anything.
    default: return;
  }
  if (lines) {
    ScrollToLine(to);
  } else {
    // Clamped before the cast, as a step or page added to the shift is 64 bits wide here; the
    // exact right limit comes from UpdateScrollBars.
    ShiftTo(static_cast<int>(std::clamp<std::int64_t>(to, 0, INT_MAX / 2)));
  }
}

void TDiffView::Paint() {
  PaintDc dc(hwnd_);
  RECT client{};
  GetClientRect(hwnd_, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  const COLORREF ground = GetSysColor(COLOR_WINDOW), text = GetSysColor(COLOR_WINDOWTEXT);
  const COLORREF hunk = LinkColour(ground, text);
  GdiObject<HBRUSH> removed(CreateSolidBrush(ColourOf(window::RemovedGround(RgbOf(ground)))));
  GdiObject<HBRUSH> added(CreateSolidBrush(ColourOf(window::AddedGround(RgbOf(ground)))));
  SetBkMode(dc, TRANSPARENT);
  // Only the columns in sight are converted: a line may be megabytes long.
  const std::size_t first_column = static_cast<std::size_t>(shift_ / column_width_);
  // Two more than fit, for the columns cut at the left and right edges.
  const std::size_t columns = static_cast<std::size_t>(client.right / column_width_) + 2;
  // Moves the text left by the hidden part of the first column: a shift of 20 with columns of 8
  // starts at column 2 and draws at 2 - (20 - 16) = -2.
  const int x = 2 - (shift_ - static_cast<int>(first_column) * column_width_);
  // Runs on to a row cut by the bottom edge, which Rows does not count.
  for (int row = 0; row * row_height_ < client.bottom; ++row) {
    const std::int64_t line = top_ + row;
    if (line >= lines_.Count()) break;
    const RECT band{0, row * row_height_, client.right, (row + 1) * row_height_};
    const window::DiffLines::Kind kind = lines_.KindOf(line);
    // The tint goes down before the check on the line's length, so it spans the full width even
    // where the text is short or scrolled out of sight.
    if (kind == window::DiffLines::Kind::kRemoved) FillRect(dc, &band, removed);
    if (kind == window::DiffLines::Kind::kAdded) FillRect(dc, &band, added);
    const std::string_view bytes = lines_.Line(line);
    // Past the end substr would throw, and the rows below would stay unpainted.
    if (first_column >= bytes.size()) continue;
    const std::wstring shown = Wide(bytes.substr(first_column, columns));
    Selected font(dc, kind == window::DiffLines::Kind::kHeader ? bold_font_ : font_);
    SetTextColor(dc, kind == window::DiffLines::Kind::kHunk ? hunk : text);
    ExtTextOutW(dc, x, band.top, ETO_CLIPPED, &band, shown.c_str(), static_cast<UINT>(shown.size()), nullptr);
  }
  if (GetFocus() == hwnd_) DrawFocusRect(dc, &client);
}

LRESULT CALLBACK TDiffView::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* view = reinterpret_cast<TDiffView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!view) return DefWindowProcW(hwnd, message, wparam, lparam);
  try {
    return view->WindowProc(message, wparam, lparam);
  } catch (...) {
    // Nothing may unwind through the system's frames; a view that cannot
    // paint a line leaves it blank.
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

LRESULT TDiffView::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT
    case WM_SIZE:
      UpdateScrollBars();
      return 0;
    case WM_VSCROLL:
      ScrollBy(SB_VERT, LOWORD(wparam));
      return 0;
    case WM_HSCROLL:
      ScrollBy(SB_HORZ, LOWORD(wparam));
      return 0;
    case WM_MOUSEWHEEL:
      // Three lines for each notch, upwards for a positive delta. Multiplying first keeps parts of
      // a notch: a delta of 40 gives 3 * 40 / 120 = 1 line.
      ScrollToLine(top_ - 3 * GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA);
      return 0;
    case WM_KEYDOWN:
      switch (wparam) {
        case VK_UP: ScrollBy(SB_VERT, SB_LINEUP); return 0;
        case VK_DOWN: ScrollBy(SB_VERT, SB_LINEDOWN); return 0;
        case VK_PRIOR: ScrollBy(SB_VERT, SB_PAGEUP); return 0;
        case VK_NEXT: ScrollBy(SB_VERT, SB_PAGEDOWN); return 0;
        case VK_HOME: ScrollBy(SB_VERT, SB_TOP); return 0;
        case VK_END: ScrollBy(SB_VERT, SB_BOTTOM); return 0;
        case VK_LEFT: ScrollBy(SB_HORZ, SB_LINEUP); return 0;
        case VK_RIGHT: ScrollBy(SB_HORZ, SB_LINEDOWN); return 0;
      }
      // Other keys go on to the default handling.
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;  // and the page keys, which no dialog takes
    case WM_LBUTTONDOWN:
      SetFocus(hwnd_);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd_, nullptr, FALSE);  // the focus frame
      return 0;
    case WM_SYSCOLORCHANGE:
      // Repainting is enough, since Paint asks for the system colours and makes its brushes anew
      // each time.
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace kav::winui
