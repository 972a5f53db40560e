// Program start: the application object, the run's state and control, the
// five windows created hidden in their order, and the message loop.
#include <memory>

#include "engine/run_control.h"
#include "engine/run_state.h"
#include "platform/env.h"
#include "ui/about_box.h"
#include "ui/confirm_replace_dlg.h"
#include "ui/main_window.h"
#include "ui/open_directory_dlg.h"
#include "ui/toolkit.h"
#include "ui/yes_no_abort.h"

int main(int argc, char** argv) {
  using namespace kav::ui;
  TApplication application(argc, argv);  // title "KAV"

  kav::RunState state;

  // The windows, in this order; the first is the main window.
  auto main_window = std::make_unique<TForm1>(state);
  Form1 = main_window.get();
  auto directory_picker = std::make_unique<TOpenDirectoryDlg>(*kav::Env::Default());
  OpenDirectoryDlg = directory_picker.get();
  auto confirm_replace = std::make_unique<TConfirmReplaceDlg>(state);
  ConfirmReplaceDlg = confirm_replace.get();
  auto yes_no_abort = std::make_unique<TfrmYesNoAbort>();
  frmYesNoAbort = yes_no_abort.get();
  auto about = std::make_unique<TfmAbout>();
  fmAbout = about.get();

  kav::RunControl control(state, *Form1, *kav::Env::Default());
  Form1->SetRunControl(&control);
  Form1->SetDialogs({
      .select_directory = [] { DirButtonClick(Form1->LDirectory); },
      .about = [] { HelpClick(); },
      .confirm_replacement = ConfirmReplacement,
      .ask_yes_no_abort = AskYesNoAbort,
      .uncheck_reuse_box = UncheckReuseBox,
  });

  Form1->CentreAndShow();
  return application.exec();
}
