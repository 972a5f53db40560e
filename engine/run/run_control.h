// The start and end of a run, and the stop request. One instance lives as
// long as the program, beside the one RunState.
#pragma once

#include <string>

#include "engine/run/directory_walker.h"
#include "engine/run/file_rewriter.h"
#include "engine/run/line_rewriter.h"
#include "engine/run/pair_list.h"
#include "engine/run/run_report.h"
#include "engine/run/run_summary.h"

namespace kav {

struct RunState;
class RunWindow;
class Env;

class RunControl {
 public:
  RunControl(RunState& state, RunWindow& window, Env& env);

  // The Start button: one whole run. The closing steps always run; a failure
  // that ended the run is raised again after them.
  void StartButtonClick();
  // The Stop button: asks the running run to end.
  void StopClick();

  FileRewriter& Files() { return files_; }
  // The outcome of the last run, complete once StartButtonClick returns or
  // raises.
  const RunSummary& Summary() const { return report_.Summary(); }

  // Each rewriting run from now on keeps a journal in `journal_directory`
  // so that it can be taken back ("": none).
  void SetJournalDirectory(std::string journal_directory) { journal_directory_ = std::move(journal_directory); }
  const std::string& Journal() const { return journal_directory_; }
  // Each journal from now on says its run is to change every file or none
  // (see engine/journal/all_or_nothing.h).
  void SetAllOrNothing(bool all_or_nothing) { all_or_nothing_ = all_or_nothing; }
  // The journal name of the last run; "" when it kept none.
  const std::string& LastRunId() const { return last_run_id_; }

 private:
  void RunSearchReplace();
  void Walk(const std::string& directory);
  std::string PairsDescription();
  // Puts the failure that is ending the run into the summary.
  void NoteFailure();

  RunState& state_;
  RunWindow& window_;
  Env& env_;
  std::string journal_directory_;
  bool all_or_nothing_ = false;
  std::string last_run_id_;
  RunReport report_;
  PairList pairs_;
  LineRewriter lines_;
  FileRewriter files_;
  DirectoryWalker walker_;
};

}  // namespace kav
