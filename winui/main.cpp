// kav.exe: program start on Windows. The title "KAV", the five windows created
// hidden in their order (main window, directory picker, confirm replacement
// dialog, Yes/No/Abort prompt, about box), the run control with its journal,
// and the message loop until the main window is closed.
#include <memory>

#include "platform/win32_windows.h"

#include <commctrl.h>

#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "engine/journal/run_journal.h"
#include "platform/env.h"
#include "winui/about_box.h"
#include "winui/confirm_replace_dlg.h"
#include "winui/main_window.h"
#include "winui/open_directory_dlg.h"
#include "winui/yes_no_abort.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace kav;
  using namespace kav::winui;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  int status = 0;
  try {
    RunState state;
    auto form = std::make_unique<TForm1>(state);
    Form1 = form.get();
    TOpenDirectoryDlg OpenDirectoryDlg(form->Handle());
    TConfirmReplaceDlg ConfirmReplaceDlg(form->Handle());
    TfrmYesNoAbort frmYesNoAbort(form->Handle());
    TfmAbout fmAbout(form->Handle());

    RunControl control(state, *form, *Env::Default());
    // Runs of the window can be taken back with kav-cli --undo.
    control.SetJournalDirectory(JournalDirectory());
    form->SetRunControl(&control);
    TForm1* main = form.get();
    form->SetDialogs({
        .select_directory =
            [main, &OpenDirectoryDlg] {
              OpenDirectoryDlg.SetCaption("Select directory");
              if (OpenDirectoryDlg.ShowModal() == mrOk) {
                // The picked path as it is: names keep their case.
                SetWindowTextW(main->LDirectory, OpenDirectoryDlg.Directory().c_str());
              }
            },
        .about = [&fmAbout] { fmAbout.ShowModal(); },
        .confirm_replacement =
            [&ConfirmReplaceDlg](std::string_view path, std::int32_t line, std::string_view before,
                                 std::string_view after) { return ConfirmReplaceDlg.Ask(path, line, before, after); },
        .ask_yes_no_abort =
            [&frmYesNoAbort](std::string_view caption, std::string_view line1, std::string_view line2,
                             std::string_view line3) { return frmYesNoAbort.AskYesNoAbort(caption, line1, line2, line3); },
        .uncheck_reuse_box = [&frmYesNoAbort] { frmYesNoAbort.UncheckReuseBox(); },
    });
    form->CentreAndShow();
    status = RunMessageLoop();
    form->SetRunControl(nullptr);
    form->SetDialogs({});
    Form1 = nullptr;
  } catch (const std::exception& error) {
    ShowErrorBox(nullptr, error);
    status = 1;
  }
  return status;
}
