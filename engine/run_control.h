// The start and end of a run, and the stop request. One instance lives as
// long as the program, beside the one RunState.
#pragma once

#include "engine/directory_walker.h"
#include "engine/file_rewriter.h"
#include "engine/line_rewriter.h"
#include "engine/pair_list.h"
#include "engine/run_summary.h"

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

 private:
  void RunSearchReplace();
  // Puts the failure that is ending the run into the summary.
  void NoteFailure();

  RunState& state_;
  RunWindow& window_;
  RunReport report_;
  PairList pairs_;
  LineRewriter lines_;
  FileRewriter files_;
  DirectoryWalker walker_;
};

}  // namespace kav
