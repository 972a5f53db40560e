#include "window/main_form.h"

#include <chrono>

#include "engine/errors.h"
#include "engine/run/pair_list.h"
#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "engine/text/pairs_file.h"
#include "platform/env.h"
#include "window/pairs_file_io.h"

namespace kav::window {

namespace {

constexpr unsigned Bit(RunLabel label) { return 1u << static_cast<int>(label); }

Label LabelOf(RunLabel label) { return static_cast<Label>(static_cast<int>(label)); }

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::int32_t FormView::EditorLineCount() { return PairList::CountLines(EditorText()); }

MainForm::MainForm(RunState& state, FormView& view) : state_(state), view_(view), env_(Env::Default()) {}

void MainForm::StartButtonClick() {
  if (!control_) return;
  struct Serviced {  // the labels show the final counters however the run ended
    MainForm* form;
    ~Serviced() { form->Refresh(); }
  } serviced{this};
  control_->StartButtonClick();
}

void MainForm::StopClick() {
  if (control_) control_->StopClick();
}

void MainForm::Memo1Change() {
  ++pair_version_;
  const std::int32_t pairs = view_.EditorLineCount() / 2;
  view_.ShowLabel(Label::LNbPairs, std::to_string(pairs));
  if (!state_.RunInProgress) view_.EnableTool(Tool::bnStart, pairs > 0);
}

void MainForm::LoadButtonClick() {
  Refresh();
  std::string path;
  if (!view_.ChooseFile(FileDialog::OpenDialog1, &path)) return;
  LoadPairsFile(path);
}

void MainForm::SaveButtonClick() {
  Refresh();
  std::string path;
  if (!view_.ChooseFile(FileDialog::SaveDialog1, &path)) return;
  SavePairsFile(path);
}

void MainForm::LoadPairsFile(const std::string& name) {
  // CR LF counts as one break, so the file may hold up to twice the text.
  const std::string text = PairsTextFromFile(ReadPairsFile(*env_, name, 2 * kMemoCapacity));
  if (text.size() > kMemoCapacity) throw EInvalidOperation();
  if (text == PairText()) return;  // nothing changes, no change event
  view_.ReplaceEditorText(text);
  Memo1Change();  // the change event, once
}

void MainForm::SavePairsFile(const std::string& name) { WritePairsFile(name, PairsFileFromText(PairText())); }

void MainForm::FormActivate() {
  if (activated_) return;  // the default pairs file is read at the first activation only
  activated_ = true;
  if (IsRegularFile(kDefaultPairsFile)) LoadPairsFile(kDefaultPairsFile);
}

// RunWindow.

const std::string& MainForm::PairText() {
  if (converted_version_ != pair_version_) {
    pair_text_ = view_.EditorText();
    converted_version_ = pair_version_;
  }
  return pair_text_;
}

std::string MainForm::DirectoryText() { return view_.EditText(Edit::LDirectory); }
std::string MainForm::WildcardText() { return view_.EditText(Edit::LWildCard); }
bool MainForm::ConfirmationChecked() { return view_.IsChecked(Check::LConfirm); }
bool MainForm::RecurseChecked() { return view_.IsChecked(Check::cbRecurse); }
bool MainForm::SimulateChecked() { return view_.IsChecked(Check::cbSimulate); }
bool MainForm::CaseSensitiveChecked() { return view_.IsChecked(Check::cbCase); }
bool MainForm::WholeWordChecked() { return view_.IsChecked(Check::cbWholeWord); }

void MainForm::SetLabelText(RunLabel label, std::string_view text) {
  if (label == RunLabel::LRunning) {  // the status changes seldom and shows at once
    view_.ShowLabel(Label::LRunning, text);
    return;
  }
  const int i = static_cast<int>(label);
  label_texts_[i].assign(text);
  pending_texts_ |= Bit(label);
  pending_counters_ &= ~Bit(label);
}

void MainForm::ShowCounter(RunLabel label, std::int32_t value) {
  counter_values_[static_cast<int>(label)] = value;
  pending_counters_ |= Bit(label);
  pending_texts_ &= ~Bit(label);
}

void MainForm::Refresh() {
  for (int i = 0; i < kRunLabels; ++i) {
    const unsigned bit = 1u << i;
    const RunLabel label = static_cast<RunLabel>(i);
    if (pending_texts_ & bit) {
      view_.ShowLabel(LabelOf(label), label_texts_[i]);
    } else if (pending_counters_ & bit) {
      view_.ShowLabel(LabelOf(label), std::to_string(counter_values_[i]));
    }
  }
  pending_texts_ = pending_counters_ = 0;
  if (status_shown_enabled_ != status_enabled_) {
    view_.ShowStatusEnabled(status_enabled_);
    status_shown_enabled_ = status_enabled_;
  }
}

void MainForm::SetStatusEnabled(bool enabled) { status_enabled_ = enabled; }

void MainForm::SetStartEnabled(bool enabled) {
  Refresh();
  view_.EnableTool(Tool::bnStart, enabled);
}

void MainForm::SetStopEnabled(bool enabled) {
  Refresh();
  view_.EnableTool(Tool::bnStop, enabled);
  // A run begins or ends: its first hand-over and refresh are not put off.
  serviced_ = refreshed_ = kNever;
}

void MainForm::UncheckReuseBox() { view_.ClearReuseBox(); }

void MainForm::ShowMessage(std::string_view text) {
  Refresh();
  view_.Inform(text);
}

void MainForm::ProcessOneMessage() {
  // Messages are let through at most every few milliseconds and the labels
  // repainted a few dozen times a second: the user cannot tell, and a run
  // over many small files or short lines spends its time on its own work.
  constexpr std::int64_t kPumpIntervalNs = 5'000'000;
  constexpr std::int64_t kRefreshIntervalNs = 40'000'000;
  const std::int64_t now = NowNs();
  if (serviced_ != kNever && now - serviced_ < kPumpIntervalNs) return;
  if (refreshed_ == kNever || now - refreshed_ >= kRefreshIntervalNs) {
    Refresh();
    refreshed_ = now;
  }
  view_.PumpOneMessage();
  serviced_ = NowNs();
}

ModalResult MainForm::ConfirmReplacement(std::string_view path, std::int32_t line_number,
                                         std::string_view line_before, std::string_view line_after) {
  Refresh();
  return view_.AskConfirmation(path, line_number, line_before, line_after);
}

ModalResult MainForm::AskYesNoAbort(std::string_view caption, std::string_view line1,
                                    std::string_view line2, std::string_view line3) {
  Refresh();
  return view_.AskReadOnly(caption, line1, line2, line3);
}

}  // namespace kav::window
