#include "winui/preview_dlg.h"

#include <algorithm>

#include "window/preview_text.h"

namespace kav::winui {

namespace {

enum : int { kReplaceAll, kSaveDiff, kClose };  // the answer buttons, in the order added
enum : int { kFileList = 200, kDiffView };

}  // namespace

TPreviewDlg::TPreviewDlg(HWND owner, window::PreviewText& diff, std::string_view summary) : diff_(diff) {
  CreateForm(L"Preview", 640, 448, owner);
  // Each list comes after the label that names it; Tab visits the files,
  // the changes, then the buttons.
  LSummary = Add(L"STATIC", summary, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 8, 8, 624, 13);
  Label1 = AddLabel("Changed files :", 8, 28, 120, 13);
  FileList = Add(L"LISTBOX", "", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP, 8, 44,
                 160, 352, kFileList, WS_EX_CLIENTEDGE);
  Label2 = AddLabel("Changes :", 176, 28, 120, 13);
  DiffView = Add(TDiffView::ClassName(), "", WS_VSCROLL | WS_HSCROLL | WS_TABSTOP, 176, 44, 456, 352, kDiffView,
                 WS_EX_CLIENTEDGE);
  view_.Attach(DiffView);
  LMore = Add(L"STATIC", "", SS_LEFT | SS_NOPREFIX, 8, 404, 312, 40);
  // Enter changes nothing unless "Replace all" has the focus: Close is the
  // default button.
  bnReplaceAll = AddAnswer({"Replace all", mrOk}, 328, 408, 96, 25);
  bnSaveDiff = AddAnswer({"Save diff...", mrNone}, 432, 408, 96, 25);
  bnClosePreview = AddAnswer({"Close", mrCancel, true, true}, 536, 408, 96, 25);
  AddHint(FileList, "The files the run would change: choose one to go to its changes");
  AddHint(bnReplaceAll, "Close the preview and make these changes");
  AddHint(bnSaveDiff, "Write the whole diff to a file, for patch -p1");
  AddHint(bnClosePreview, "Close the preview, changing nothing (Esc)");

  view_.Lines().Load(diff_);
  int widest = 0;
  for (const window::PreviewText::FilePart& file : diff_.Files()) {
    const std::wstring name = Wide(file.name);
    SendMessageW(FileList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    widest = std::max(widest, static_cast<int>(name.size()));
  }
  const std::uint64_t shown = std::min(diff_.Size(), window::kPreviewShown);
  SetWindowTextW(LMore, Wide(window::PreviewMoreText(diff_.Size(), shown)).c_str());
  FitFont();
  DpiChanged();
  SendMessageW(FileList, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest * Scale(7)), 0);
  view_.LinesChanged();
  SetFirstFocus(FileList);
}

void TPreviewDlg::DpiChanged() { view_.SetDpi(Scale(96)); }

void TPreviewDlg::Command(int id, int code, HWND /*control*/) {
  if (id == kFileList && code == LBN_SELCHANGE) {
    JumpTo(static_cast<int>(SendMessageW(FileList, LB_GETCURSEL, 0, 0)));
  }
}

void TPreviewDlg::JumpTo(int item) {
  if (item < 0) return;
  // A file beyond the part shown has no line to go to.
  const std::int64_t line = view_.Lines().FileLine(static_cast<std::size_t>(item));
  if (line >= 0) view_.ScrollToLine(line);  // the file's first line at the top
}

void TPreviewDlg::AnswerClick(int index) {
  if (index == kSaveDiff) Guarded(Handle(), [this] { SaveDiff(); });
}

void TPreviewDlg::SaveDiff() {
  std::wstring name;
  const FileChoice choice{false, L"Save diff", L"Diffs (*.diff, *.patch)\0*.diff;*.patch\0", L"diff", true};
  if (!ChooseFileName(Handle(), choice, &name)) return;
  diff_.SaveTo(Utf8(name));
}

}  // namespace kav::winui
