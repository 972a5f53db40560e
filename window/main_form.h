// The main window's behaviour, written once for every toolkit: what a run
// reads from the form, which label shows what, when Start, Stop and Preview
// are available, the pairs file's load and save, the first activation, the
// preview, all-or-nothing runs, regular-expression pairs and Undo. A toolkit's
// main window creates its controls from window/form_layout.h, supplies them
// and its dialogs through FormView and hands its events to MainForm, which
// is the engine's RunWindow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/run/run_window.h"
#include "engine/text/pairs_file.h"
#include "window/form_layout.h"

namespace kav {
struct RunState;
class RunControl;
class Env;
}  // namespace kav

namespace kav::window {

// Most bytes the pair editor holds; a larger pairs file is refused with
// "Text exceeds memo capacity".
inline constexpr std::size_t kMemoCapacity = 16u << 20;

enum class Edit { LDirectory, LWildCard };
enum class Check { cbSimulate, cbCase, cbWholeWord, cbRecurse, LConfirm };
enum class Tool { bnStart, bnStop };
enum class FileDialog { OpenDialog1, SaveDialog1 };
// The check boxes beyond the described ones.
enum class Option { cbRegex, cbAllOrNothing };
enum class PreviewAnswer { kClose, kReplaceAll };

class PreviewText;

// What a toolkit's main window offers the behaviour. Texts are UTF-8.
class FormView {
 public:
  virtual ~FormView() = default;

  virtual std::string EditText(Edit edit) = 0;
  virtual bool IsChecked(Check check) = 0;
  virtual void ShowLabel(Label label, std::string_view text) = 0;
  // The status label's enabled look (greyed when false).
  virtual void ShowStatusEnabled(bool enabled) = 0;
  virtual void EnableTool(Tool tool, bool enabled) = 0;

  // The pair editor's whole text, lines separated by LF.
  virtual std::string EditorText() = 0;
  // Its number of lines by the pair list's rule; toolkits that keep lines
  // count them without converting the text.
  virtual std::int32_t EditorLineCount();
  // Replaces the editor's text without raising its change event.
  virtual void ReplaceEditorText(std::string_view text) = 0;

  // Handles at most one pending window message; never waits.
  virtual void PumpOneMessage() = 0;
  virtual void Inform(std::string_view text) = 0;  // the information box
  // Shows a file dialog; false when the user cancels.
  virtual bool ChooseFile(FileDialog dialog, std::string* path) = 0;
  virtual ModalResult AskConfirmation(std::string_view path, std::int32_t line_number,
                                      std::string_view line_before, std::string_view line_after) = 0;
  virtual ModalResult AskReadOnly(std::string_view caption, std::string_view line1,
                                  std::string_view line2, std::string_view line3) = 0;
  virtual void ClearReuseBox() = 0;

  // The controls added to the described ones. A window without one of them
  // keeps the defaults: the box is never ticked, the dialog never shown.
  virtual bool IsOptionChecked(Option) { return false; }
  virtual void EnableControl(Control, bool) {}
  virtual void SetHint(Control, std::string_view) {}
  // A question with Yes (the default button) and No; true for Yes.
  virtual bool AskYesNo(std::string_view /*question*/) { return false; }
  // The preview dialog, modal, over `diff` with the run's summary line; its
  // "Save diff..." writes with diff.SaveTo.
  virtual PreviewAnswer ShowPreview(PreviewText& /*diff*/, std::string_view /*summary*/) {
    return PreviewAnswer::kClose;
  }
};

class MainForm : public RunWindow {
 public:
  MainForm(RunState& state, FormView& view);

  void SetRunControl(RunControl* control) { control_ = control; }
  // Where pairs files are read, previews kept and runs put back; the
  // system's unless set.
  void SetEnv(Env& env) { env_ = &env; }

  // Handlers. They raise what fails; the toolkit shows it in the error box.
  void StartButtonClick();
  void StopClick();
  // Preview (Shift+F5): the run as a simulation, its diff in the preview
  // dialog; "Replace all" there starts the real run.
  void PreviewClick();
  // Undo (Alt+U): takes back the latest run made in the directory box's
  // folder, after a question naming it (window/folder_undo.h).
  void UndoClick();
  // Makes Undo available when there is a run to take back for the directory
  // box's folder. The toolkit calls it when the directory text changes and
  // when the window is activated (a run of kav-cli may have been made).
  void UpdateUndo();
  // The pair editor's change event: the toolkit calls it at every change.
  void Memo1Change();
  void LoadButtonClick();
  void SaveButtonClick();
  // Loads the default pairs file at the first activation only.
  void FormActivate();
  bool Activated() const { return activated_; }

  // The second halves of Load and Save, once a file is chosen; they raise
  // the failures of the pairs file.
  void LoadPairsFile(const std::string& name);
  void SavePairsFile(const std::string& name);

  // Puts what the run stored for the labels and the status look on screen.
  void Refresh();

  // RunWindow.
  const std::string& PairText() override;
  std::uint64_t PairTextVersion() override { return pair_version_; }
  std::string DirectoryText() override;
  std::string WildcardText() override;
  bool ConfirmationChecked() override;
  bool RecurseChecked() override;
  bool SimulateChecked() override;
  bool CaseSensitiveChecked() override;
  bool WholeWordChecked() override;
  void FileDone(const FileEvent& event) override;
  void SetLabelText(RunLabel label, std::string_view text) override;
  void ShowCounter(RunLabel label, std::int32_t value) override;
  void SetStatusEnabled(bool enabled) override;
  bool StatusEnabled() override { return status_enabled_; }
  void SetStartEnabled(bool enabled) override;
  void SetStopEnabled(bool enabled) override;
  void UncheckReuseBox() override;
  void ShowMessage(std::string_view text) override;
  void ProcessOneMessage() override;
  ModalResult ConfirmReplacement(std::string_view path, std::int32_t line_number,
                                 std::string_view line_before, std::string_view line_after) override;
  ModalResult AskYesNoAbort(std::string_view caption, std::string_view line1,
                            std::string_view line2, std::string_view line3) override;

 private:
  // One run from the form's settings, a preview's or a real one: the
  // patterns compiled first, an all-or-nothing run put back when it did not
  // end whole. False when it did not start.
  bool Run();
  // Puts back what the all-or-nothing run replaced; the status and the
  // counters then say what is on disk.
  void PutBack();
  void EnableStart(bool enabled);
  // The directory box's folder, absolute.
  std::string Folder();

  RunState& state_;
  FormView& view_;
  RunControl* control_ = nullptr;
  Env* env_;
  bool previewing_ = false;
  // What each file of the run committed replaced, by path.
  std::map<std::string, std::int32_t> committed_;

  // How the last pairs file loaded was written, so that it is saved so
  // again; none before the first load.
  std::optional<PairsEncoding> pairs_encoding_;

  // The pair editor's text, converted once per change.
  std::string pair_text_;
  std::uint64_t pair_version_ = 1;
  std::uint64_t converted_version_ = 0;

  // What a run shows is stored here and put on screen when the window is
  // serviced (Refresh): repainting labels at every file or every 101 lines
  // would cost a run more than its own work.
  std::array<std::int32_t, kRunLabels> counter_values_{};
  std::array<std::string, kRunLabels> label_texts_;
  unsigned pending_counters_ = 0;  // one bit per RunLabel
  unsigned pending_texts_ = 0;
  bool status_enabled_ = true;
  bool status_shown_enabled_ = true;
  static constexpr std::int64_t kNever = -1;
  std::int64_t serviced_ = kNever;   // when messages were last let through during a run (ns)
  std::int64_t refreshed_ = kNever;  // when the labels were last refreshed during a run (ns)
  bool activated_ = false;
};

}  // namespace kav::window
