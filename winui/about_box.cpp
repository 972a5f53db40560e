#include "winui/about_box.h"

#include <shellapi.h>

#include <algorithm>
#include <string>

#include "window/about_text.h"

namespace kav::winui {

namespace {

enum : int { kOk, kSendEMail, kWebPage };  // the answer buttons, in the order added

// The maker's logo, 100 x 70: a text page under a magnifying glass, two
// arrows and the product's letters, in the 16 colours.
HBITMAP Logo(int width, int height) {
  GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(WindowDc(nullptr), width, height));
  MemoryDc dc{WindowDc(nullptr)};
  Selected bitmap_in_dc(dc, bitmap);
  auto s = [width](int v) { return MulDiv(v, width, 100); };
  RECT all{0, 0, width, height};
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  {
    PenAndBrush look(dc, RGB(0x80, 0x80, 0x80), s(1), RGB(0xFF, 0xFF, 0xFF));
    POINT page[] = {{s(4), s(4)}, {s(34), s(4)}, {s(44), s(14)}, {s(44), s(64)}, {s(4), s(64)}};
    Polygon(dc, page, 5);
  }
  {
    PenAndBrush look(dc, RGB(0, 0, 0x80), s(1), RGB(0, 0, 0x80));
    for (int y = 20, i = 0; y <= 58; y += 6, ++i) {
      MoveToEx(dc, s(9), s(y), nullptr);
      LineTo(dc, s(i % 3 == 2 ? 26 : 39), s(y));
    }
  }
  {
    PenAndBrush look(dc, RGB(0x80, 0, 0), s(4), RGB(0x80, 0, 0));
    MoveToEx(dc, s(45), s(51), nullptr);
    LineTo(dc, s(55), s(61));
  }
  {
    PenAndBrush look(dc, RGB(0, 0, 0x80), s(2), RGB(0, 0xFF, 0xFF));
    Ellipse(dc, s(25), s(29), s(47), s(51));
  }
  {
    PenAndBrush look(dc, RGB(0xFF, 0, 0), s(1), RGB(0xFF, 0, 0));
    POINT right[] = {{s(58), s(12)}, {s(86), s(12)}, {s(86), s(7)}, {s(94), s(14)}, {s(86), s(21)}, {s(86), s(16)}, {s(58), s(16)}};
    Polygon(dc, right, 7);
  }
  {
    PenAndBrush look(dc, RGB(0, 0x80, 0), s(1), RGB(0, 0x80, 0));
    POINT left[] = {{s(92), s(30)}, {s(64), s(30)}, {s(64), s(25)}, {s(56), s(32)}, {s(64), s(39)}, {s(64), s(34)}, {s(92), s(34)}};
    Polygon(dc, left, 7);
  }
  DrawPictureText(dc, L"KAV", {s(53), s(44), s(99), s(68)}, s(19), RGB(0, 0x80, 0x80));
  return bitmap.release();  // deselected as the context goes
}

// The home page button's picture: the letters WWW, 34 x 18 at 96 dpi, in
// the link colour.
HICON WwwPicture(int width, int height) {
  return DrawnIcon(width, height, [width, height](HDC dc) {
    DrawPictureText(dc, L"WWW", {0, 0, width, height}, MulDiv(11, height, 18), LinkColour());
  });
}

// The mail button's picture: a closed envelope, 18 x 18 at 96 dpi.
HICON EnvelopePicture(int size) {
  return DrawnIcon(size, size, [size](HDC dc) {
    auto s = [size](int v) { return MulDiv(v, size, 18); };
    GdiObject<HPEN> pen(CreatePen(PS_SOLID, std::max(1, s(1)), RGB(0, 0, 0x80)));
    Selected pen_in_dc(dc, pen);
    Selected brush_in_dc(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, s(1), s(4), s(17), s(15));
    MoveToEx(dc, s(1), s(4), nullptr);
    LineTo(dc, s(9), s(10));
    LineTo(dc, s(17), s(4));
  });
}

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
  // No cancel button: Esc does nothing.
  bnOk = AddAnswer(kOkButton, 268, 364, 77, 25);
  bnSendEMail = AddAnswer({"Send e-Mail", mrNone}, 16, 364, 237, 25);
  bnWebPage = AddAnswer({"   Orvane Home page", mrNone}, 16, 332, 329, 25);
  Memo1 = Add(L"EDIT", "", ES_MULTILINE | ES_READONLY | WS_TABSTOP, 16, 100, 329, 221);
  SetWindowTextW(Memo1, WithCrLf(window::kUsageText).c_str());
  Image1 = Add(L"STATIC", "", SS_BITMAP | SS_NOTIFY, 12, 8, 100, 70);  // SS_NOTIFY: it shows a hint
  Label1 = AddLabel("Kavo", 136, 8, 60, 20);
  LVersion = AddLabel("Version " KAV_VERSION, 136, 56, 80, 13);
  FitToText(LVersion);
  AddFrame(12, 88, 337, 2);  // Bevel1
  SetFirstFocus(bnOk);
  AddHint(Image1, "Power software for your business");
  AddHint(bnWebPage, std::string("Link to : ") + window::kHomePageAddress);
  AddHint(bnSendEMail, std::string("Send an email to : ") + window::kEMailAddress);
  DpiChanged();
}

void TfmAbout::DpiChanged() {
  // What the box draws or sizes itself, made for the window's DPI.
  FitUsageFont();
  GdiObject<HBITMAP> logo(Logo(Scale(100), Scale(70)));
  SendMessageW(Image1, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(static_cast<HBITMAP>(logo)));
  logo_.reset(logo.release());
  title_font_.reset(ArialFont(MulDiv(11, Scale(96), 72), /*bold=*/true));
  SendMessageW(Label1, WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(title_font_)), FALSE);
  FitToText(Label1);
  SetPicture(bnOk, Picture::kOk, Scale(16));
  SetButtonIcon(bnWebPage, WwwPicture(Scale(34), Scale(18)));
  SetButtonIcon(bnSendEMail, EnvelopePicture(Scale(18)));
}

void TfmAbout::FitUsageFont() {
  // The usage text's long lines fit the box's width less its margins: below
  // 8 points where the system's font is wider than the design's.
  const wchar_t* longest[] = {L"KAV allows you to quickly perform multiple search/replace operations ",
                              L"Several search/replace pairs can be specified, and saved in a text file ",
                              L"Select a directory to scan, a wildcard (or a filename) and one or more "};
  HFONT base = Font();
  LOGFONTW face{};
  GetObjectW(base, sizeof face, &face);
  WindowDc dc(Handle());
  for (int tenths : {80, 75, 70, 65, 60}) {
    face.lfHeight = -MulDiv(tenths, Scale(96), 720);
    usage_font_.reset(CreateFontIndirectW(&face));
    Selected font_in_dc(dc, usage_font_);
    bool fits = true;
    for (const wchar_t* line : longest) {
      SIZE size{};
      GetTextExtentPoint32W(dc, line, lstrlenW(line), &size);
      if (size.cx > Scale(322)) fits = false;
    }
    if (fits) break;
  }
  SendMessageW(Memo1, WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(usage_font_)), TRUE);
}

void TfmAbout::AnswerClick(int index) {
  if (index == kWebPage) OpenLink(Handle(), window::kHomePageAddress);  // bnWebPageClick
  if (index == kSendEMail) OpenLink(Handle(), std::string("mailto:") + window::kEMailAddress);  // bnSendEMailClick
}

}  // namespace kav::winui
