#include "engine/run/run_control.h"

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "engine/errors.h"
#include "engine/journal/run_journal.h"
#include "engine/run/run_state.h"
#include "engine/run/run_window.h"
#include "engine/text/utf8.h"

namespace kav {

RunControl::RunControl(RunState& state, RunWindow& window, Env& env)
    : state_(state),
      window_(window),
      env_(env),
      report_(window),
      pairs_(window),
      lines_(state, window, pairs_),
      files_(state, window, env, lines_, &report_),
      walker_(state, window, env, files_, &report_) {}

void RunControl::StartButtonClick() {
  state_.SimulateOnly = window_.SimulateChecked();
  report_.Reset(state_.SimulateOnly);
  state_.RunInProgress = true;
  window_.SetStopEnabled(true);
  window_.SetStartEnabled(false);

  // Returns the window to idle however the run ended; a failure is reported
  // by whoever catches it, after this.
  auto closing_steps = [this] {
    state_.StopRequested = false;
    window_.SetStatusEnabled(true);
    window_.SetStartEnabled(true);
    window_.SetStopEnabled(false);
    state_.RunInProgress = false;
  };
  try {
    RunSearchReplace();
  } catch (...) {
    closing_steps();
    throw;
  }
  closing_steps();
}

std::string RunControl::PairsDescription() {
  std::string pairs;
  for (std::int32_t j = 0; j < pairs_.PairCount(); ++j) {
    if (j > 0) pairs += '\n';
    pairs += pairs_.SearchTextOf(j);
    pairs += '\n';
    pairs += pairs_.ReplacementOf(j);
  }
  return pairs;
}

void RunControl::Walk(const std::string& directory) {
  last_run_id_.clear();
  std::unique_ptr<RunJournal> journal;
  std::string current;
  if (!journal_directory_.empty() && !state_.SimulateOnly && env_.GetCurrentDirectory(&current) == kIoOk) {
    journal = std::make_unique<RunJournal>(env_, journal_directory_, current, directory, PairsDescription());
    if (all_or_nothing_) journal->SetAllOrNothing();
  }
  // The commits let the journal go however the run ends, before it goes.
  struct JournalInUse {
    FileRewriter& files;
    JournalInUse(FileRewriter& f, RunJournal* journal) : files(f) { files.SetJournal(journal); }
    ~JournalInUse() { files.SetJournal(nullptr); }
  } in_use(files_, journal.get());
  // The journal is closed once every commit is done, however the run ends.
  // Closing writes and prunes, which may fail: never from a destructor.
  auto close_journal = [&] {
    if (!journal) return;
    files_.SetJournal(nullptr);
    journal->Close();
    last_run_id_ = journal->Id();
  };

  try {
    walker_.ProcessDirectory(directory);
    files_.Finish();
  } catch (...) {
    window_.SetLabelText(RunLabel::LRunning, "Stopped");
    // The run's own failure is the one told, not a later one of the journal.
    auto close_journal_after_failure = [&] {
      try {
        close_journal();
      } catch (...) {
      }
    };
    try {
      // What was renamed before the failure goes to disk all the same.
      files_.FinishAfterFailure();
    } catch (...) {
      NoteFailure();  // an earlier commit's failure, which came first
      close_journal_after_failure();
      throw;
    }
    NoteFailure();
    close_journal_after_failure();
    throw;
  }
  close_journal();
}

void RunControl::StopClick() {
  state_.StopRequested = true;
  window_.SetLabelText(RunLabel::LRunning, "Stopped");
}

void RunControl::RunSearchReplace() {
  const std::int32_t lines = pairs_.LineCount();
  if (lines == 0 || lines % 2 != 0) {
    window_.ShowMessage("You must specify 1 or more pairs of search/replace strings");
    return;
  }

  state_.TickCounter = 0;
  window_.SetLabelText(RunLabel::LRunning, "Running...");
  window_.SetStatusEnabled(true);

  state_.TotalReplaced = 0;
  state_.TotalFound = 0;
  window_.ShowCounter(RunLabel::LNbReplacedInFile, 0);
  window_.ShowCounter(RunLabel::LTotalReplaced, 0);
  window_.ShowCounter(RunLabel::LNBFoundInFile, 0);
  window_.ShowCounter(RunLabel::LTotalFound, 0);
  files_.ResetRunCounts();

  state_.ConfirmEach = window_.ConfirmationChecked();
  state_.Recurse = window_.RecurseChecked();
  window_.UncheckReuseBox();

  const std::string directory = window_.DirectoryText();
  if (!directory.empty()) {
    const std::string pattern = window_.WildcardText();
    // Cut by characters, never inside one, so the pattern stays one that
    // names can match.
    state_.Wildcard = pattern.empty() ? std::string("*.*") : FirstCharacters(pattern, kWildcardLength);
    Walk(directory);
  }

  report_.Summary().status = state_.StopRequested ? RunStatus::kStopped : RunStatus::kDone;
  window_.SetLabelText(RunLabel::LRunning, state_.StopRequested ? "Stopped" : "Done");
}

void RunControl::NoteFailure() {
  RunSummary& summary = report_.Summary();
  summary.status = RunStatus::kFailed;
  summary.failed = true;
  try {
    throw;
  } catch (const EInOutError& e) {
    summary.failure = {e.Path(), e.Operation(), e.what(), e.Code()};
  } catch (const std::bad_alloc&) {
    summary.failure = {{}, {}, "Out of memory", 0};
  } catch (const std::exception& e) {
    summary.failure = {{}, {}, e.what(), 0};
  } catch (...) {
  }
}

}  // namespace kav
