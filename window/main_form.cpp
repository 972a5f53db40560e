#include "window/main_form.h"

#include <chrono>
#include <memory>
#include <set>
#include <vector>

#include "engine/errors.h"
#include "engine/commit/save_file.h"
#include "engine/journal/all_or_nothing.h"
#include "engine/run/pair_list.h"
#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "engine/text/pairs_file.h"
#include "engine/text/unified_diff.h"
#include "engine/text/utf8.h"
#include "platform/env.h"
#include "regex/regex_pairs.h"
#include "window/folder_undo.h"
#include "window/pairs_file_io.h"
#include "window/preview_text.h"

namespace kav::window {

namespace {

constexpr unsigned Bit(RunLabel label) { return 1u << static_cast<int>(label); }

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::int32_t FormView::EditorLineCount() { return PairList::CountLines(EditorText()); }

MainForm::MainForm(RunState& state, FormView& view) : state_(state), view_(view), env_(Env::Default()) {}

void MainForm::StartButtonClick() { Run(); }

bool MainForm::Run() {
  // One run at a time: a handler reached through a run's message pump
  // cannot start another inside it.
  if (!control_ || state_.RunInProgress) return false;
  struct Serviced {  // the labels show the final counters however the run ended
    MainForm* form;
    ~Serviced() {
      form->Refresh();
      try {
        form->UpdateUndo();  // the run, put back or not, is the one to undo now
      } catch (...) {        // not looked at: the button stays as the run left it
      }
    }
  } serviced{this};

  // Patterns are compiled before any file is read: a bad one is refused.
  std::unique_ptr<cli::RegexPairs> patterns;
  const std::int32_t lines = PairList::CountLines(PairText());
  if (view_.IsOptionChecked(Option::cbRegex) && lines > 0 && lines % 2 == 0) {
    if (!cli::RegexPairs::Available()) {
      view_.Inform("Regular expressions are not available in this build of KAV.");
      return false;
    }
    const std::vector<std::string> texts = PairList::SplitLines(PairText());
    for (std::size_t k = 0; k < texts.size(); k += 2) {
      // An empty pattern matches between every two characters: as kav-cli -E, refused.
      if (texts[k].empty()) {
        view_.Inform("the search text of pair " + std::to_string(k / 2 + 1) + " is empty");
        return false;
      }
    }
    std::string fault;
    patterns = cli::RegexPairs::Compile(texts, CaseSensitiveChecked(), &fault);
    if (!patterns) {
      view_.Inform(fault);
      return false;
    }
  }
  struct PatternsInUse {
    RunState& state;
    ~PatternsInUse() { state.Patterns = nullptr; }
  } in_use{state_};
  state_.Patterns = patterns.get();

  const bool all_or_nothing = !previewing_ && view_.IsOptionChecked(Option::cbAllOrNothing) && !SimulateChecked();
  if (all_or_nothing && control_->Journal().empty()) {
    view_.Inform("All or nothing needs a journal to put files back from, and there is no state directory.");
    return false;
  }
  control_->SetAllOrNothing(all_or_nothing);
  committed_.clear();
  ShowUndoAvailable(view_, *env_, control_->Journal(), {}, /*running=*/true);
  try {
    control_->StartButtonClick();
  } catch (...) {
    if (all_or_nothing) PutBack();  // before the failure is shown
    throw;
  }
  if (all_or_nothing) {
    if (control_->Summary().status == RunStatus::kDone) {
      // Should marking fail, the run is named as unfinished later: no harm.
      if (!control_->LastRunId().empty()) (void)MarkFinished(*env_, control_->Journal(), control_->LastRunId());
    } else {
      PutBack();
    }
  }
  return true;
}

void MainForm::PutBack() {
  UndoOutcome outcome;
  if (!control_->LastRunId().empty()) outcome = RollBack(*env_, control_->Journal(), control_->LastRunId());
  const std::set<std::string> restored(outcome.restored.begin(), outcome.restored.end());
  // What stays replaced on disk: the commits not put back.
  std::int64_t on_disk = 0;
  std::string kept;
  for (const auto& [path, replaced] : committed_) {
    if (restored.count(path)) continue;
    on_disk += replaced;
    kept += "\n" + path;
  }
  const auto in_file = committed_.find(label_texts_[static_cast<int>(RunLabel::LFileName)]);
  state_.TotalReplaced = static_cast<std::int32_t>(on_disk);
  state_.ReplacedInFile =
      in_file != committed_.end() && !restored.count(in_file->first) ? in_file->second : 0;
  ShowCounter(RunLabel::LTotalReplaced, state_.TotalReplaced);
  ShowCounter(RunLabel::LNbReplacedInFile, state_.ReplacedInFile);
  SetLabelText(RunLabel::LRunning, RolledBackLine(outcome.restored.size()));
  if (!kept.empty()) ShowMessage("These files could not be put back:" + kept);
}

void MainForm::PreviewClick() {
  if (!control_ || state_.RunInProgress) return;
  PreviewText diff(*env_);
  const std::string top = Folder();
  control_->Files().SetPreview([&diff, &top](const std::string& path, DiffText& before, DiffText& after) {
    std::string name = PreviewName(path, top);
    diff.BeginFile(name);
    StreamUnifiedDiff(name, before, after, DiffColors{}, [&diff](std::string_view piece) { diff.Append(piece); });
  });
  {
    struct Previewing {  // only this run is a preview, however it ends
      MainForm& form;
      ~Previewing() {
        form.previewing_ = false;
        form.control_->Files().SetPreview(nullptr);
      }
    } previewing{*this};
    previewing_ = true;
    if (!Run() || control_->Summary().status != RunStatus::kDone) return;
  }
  if (view_.ShowPreview(diff, SummaryLine(control_->Summary())) == PreviewAnswer::kReplaceAll) Run();
}

std::string MainForm::Folder() {
  std::string folder = DirectoryText(), current;
  if (folder.empty()) return folder;  // no run is made there, so none is undone
  if (!IsAbsolutePath(folder) && env_->GetCurrentDirectory(&current) == kIoOk) folder = AbsolutePath(current, folder);
  return folder;
}

void MainForm::UndoClick() {
  if (!control_ || state_.RunInProgress) return;
  Refresh();
  UndoLatestRun(view_, *env_, control_->Journal(), Folder());
  UpdateUndo();
}

void MainForm::UpdateUndo() {
  if (!control_) return;
  ShowUndoAvailable(view_, *env_, control_->Journal(), Folder(), state_.RunInProgress);
}

void MainForm::StopClick() {
  if (control_) control_->StopClick();
}

void MainForm::Memo1Change() {
  ++pair_version_;
  const std::int32_t pairs = view_.EditorLineCount() / 2;
  view_.ShowLabel(Label::LNbPairs, std::to_string(pairs));
  if (!state_.RunInProgress) EnableStart(pairs > 0);
}

void MainForm::EnableStart(bool enabled) {
  view_.EnableTool(Tool::bnStart, enabled);
  view_.EnableControl(Control::bnPreview, enabled);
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
  const PairsText read = DecodePairsFile(ReadPairsFile(*env_, name, 2 * kMemoCapacity));
  const std::string& text = read.text;
  // The editor holds as much as the file's own bytes say, whatever a code
  // page's character takes as UTF-8.
  if ((read.encoding == PairsEncoding::kCodePage ? CharacterCount(text) : text.size()) > kMemoCapacity)
    throw EInvalidOperation();
  pairs_encoding_ = read.encoding;  // saved again as it came
  if (text == PairText()) return;  // nothing changes, no change event
  view_.ReplaceEditorText(text);
  Memo1Change();  // the change event, once
}

void MainForm::SavePairsFile(const std::string& name) {
  const std::string& text = PairText();
  kav::SavePairsFile(*env_, name, text, pairs_encoding_ ? *pairs_encoding_ : NewPairsEncoding(text));
}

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
// A preview asks nothing about each replacement: it shows them all.
bool MainForm::ConfirmationChecked() { return !previewing_ && view_.IsChecked(Check::LConfirm); }
bool MainForm::RecurseChecked() { return view_.IsChecked(Check::cbRecurse); }
bool MainForm::SimulateChecked() { return previewing_ || view_.IsChecked(Check::cbSimulate); }
bool MainForm::CaseSensitiveChecked() { return view_.IsChecked(Check::cbCase); }
bool MainForm::WholeWordChecked() { return view_.IsChecked(Check::cbWholeWord); }

void MainForm::FileDone(const FileEvent& event) {
  if (event.outcome == FileOutcome::kCommitted) committed_[event.path] += event.replaced;
}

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
  EnableStart(enabled);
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
