/*
 * Creates the windows and the run control, connects them through callbacks, and takes them down in
 * reverse order. The one-instance pointers such as Form1 only borrow; the unique_ptr members own
 * the windows.
 */
#include "ui/program.h"

#include "engine/journal/run_journal.h"
#include "engine/run/run_control.h"
#include "ui/about_box.h"
#include "ui/confirm_replace_dlg.h"
#include "ui/main_window.h"
#include "ui/open_directory_dlg.h"
#include "ui/yes_no_abort.h"

namespace kav::ui {

Program::Program(Env& env) {
  form_ = std::make_unique<TForm1>(state_);
  form_->SetEnv(env);
  Form1 = form_.get();
  directory_picker_ = std::make_unique<TOpenDirectoryDlg>(env);
  OpenDirectoryDlg = directory_picker_.get();
  confirm_replace_ = std::make_unique<TConfirmReplaceDlg>();
  ConfirmReplaceDlg = confirm_replace_.get();
  yes_no_abort_ = std::make_unique<TfrmYesNoAbort>();
  frmYesNoAbort = yes_no_abort_.get();
  about_ = std::make_unique<TfmAbout>();
  fmAbout = about_.get();

  // Needs the form, which it is given by reference, so it is made after form_ and must be
  // destroyed before it.
  control_ = std::make_unique<RunControl>(state_, *form_, env);
  // Runs of the window can be taken back with kav-cli --undo.
  control_->SetJournalDirectory(JournalDirectory());
  form_->SetRunControl(control_.get());
  TForm1* form = form_.get();
  form_->SetDialogs({
      .select_directory = [form] { DirButtonClick(form->LDirectory); },
      .about = [] { HelpClick(); },
      .confirm_replacement = ConfirmReplacement,
      .ask_yes_no_abort = AskYesNoAbort,
      .uncheck_reuse_box = UncheckReuseBox,
  });
}

// The form lets go of the run control before that is destroyed. Each one-instance pointer is
// cleared before its window goes, so code running during the destruction finds null rather than a
// dying window. state_ is a member and outlives them all.
Program::~Program() {
  form_->SetRunControl(nullptr);
  control_.reset();
  fmAbout = nullptr;
  about_.reset();
  frmYesNoAbort = nullptr;
  yes_no_abort_.reset();
  ConfirmReplaceDlg = nullptr;
  confirm_replace_.reset();
  OpenDirectoryDlg = nullptr;
  directory_picker_.reset();
  Form1 = nullptr;
  form_.reset();
}

void Program::ShowMainWindow() { form_->CentreAndShow(); }

}  // namespace kav::ui
