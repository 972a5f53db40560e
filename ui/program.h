// The program's lasting parts: the one RunState, the five windows created
// hidden in their order (main window, directory picker, confirm replacement
// dialog, Yes/No/Abort prompt, about box) and the run control that joins the
// main window to the engine. Everything lives until the program ends.
#pragma once

#include <memory>

#include "engine/run/run_state.h"

namespace kav {
class Env;
class RunControl;
}  // namespace kav

namespace kav::ui {

class TForm1;
class TOpenDirectoryDlg;
class TConfirmReplaceDlg;
class TfrmYesNoAbort;
class TfmAbout;

class Program {
 public:
  // Needs the application object. Sets the one-instance pointers (Form1,
  // OpenDirectoryDlg, ConfirmReplaceDlg, frmYesNoAbort, fmAbout).
  explicit Program(Env& env);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Shows the main window in the middle of the screen; its first
  // activation then loads the default pairs file.
  void ShowMainWindow();

  RunState& State() { return state_; }
  TForm1& MainWindow() { return *form_; }

 private:
  RunState state_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TOpenDirectoryDlg> directory_picker_;
  std::unique_ptr<TConfirmReplaceDlg> confirm_replace_;
  std::unique_ptr<TfrmYesNoAbort> yes_no_abort_;
  std::unique_ptr<TfmAbout> about_;
  std::unique_ptr<RunControl> control_;
};

}  // namespace kav::ui
