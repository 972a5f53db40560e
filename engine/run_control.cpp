#include "engine/run_control.h"

#include <string>
#include <string_view>

#include "engine/run_state.h"
#include "engine/utf8.h"
#include "engine/run_window.h"

namespace kav {

RunControl::RunControl(RunState& state, RunWindow& window, Env& env)
    : state_(state),
      window_(window),
      pairs_(window),
      lines_(state, window, pairs_),
      files_(state, window, env, lines_),
      walker_(state, window, env, files_) {}

void RunControl::StartButtonClick() {
  state_.SimulateOnly = window_.SimulateChecked();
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

  state_.LastFileName.clear();
  state_.ConfirmEach = window_.ConfirmationChecked();
  state_.Recurse = window_.RecurseChecked();
  window_.UncheckReuseBox();

  const std::string directory = window_.DirectoryText();
  if (!directory.empty()) {
    const std::string pattern = window_.WildcardText();
    // Cut by characters, never inside one, so the pattern stays one that
    // names can match.
    state_.Wildcard = pattern.empty() ? std::string("*.*") : FirstCharacters(pattern, kWildcardLength);
    try {
      walker_.ProcessDirectory(directory);
      files_.Finish();
    } catch (...) {
      window_.SetLabelText(RunLabel::LRunning, "Stopped");
      // What was renamed before the failure goes to disk all the same.
      files_.FinishAfterFailure();
      throw;
    }
  }

  window_.SetLabelText(RunLabel::LRunning, state_.StopRequested ? "Stopped" : "Done");
}

}  // namespace kav
