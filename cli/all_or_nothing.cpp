/*
 * Settles how a run that must change all its files or none has ended, working from its id and the
 * journal. RollBackRun puts the files back and reports the result in the window, while
 * RunEndedWhole marks a complete run finished. A run still unmarked at a later start can be named
 * by NameUnfinishedRuns. Failures go to standard error, apart from the report.
 */
#include "cli/all_or_nothing.h"

#include <cstdio>

#include "cli/cli_window.h"
#include "cli/run_report_text.h"
#include "cli/undo.h"
#include "engine/errors.h"
#include "engine/journal/all_or_nothing.h"

namespace kav::cli {
namespace {

void PrintError(const std::string& text) { std::fprintf(stderr, "kav-cli: %s\n", text.c_str()); }

}  // namespace

// An empty id skips the journal: the report then says 0 files and the result is true.
bool RollBackRun(Env& env, const std::string& journal, const std::string& id, bool json, CliWindow& window) {
  UndoOutcome outcome;
  if (!id.empty()) {
    outcome = RollBack(env, journal, id);
    ReportFilesNotRestored(outcome);
  }
  const std::size_t back = outcome.restored.size();
  if (json) {
    // Three kinds of file share one array, without their reasons.
    std::string line = "{\"type\":\"rollback\",\"put_back\":" + std::to_string(back) + ",\"not_put_back\":[";
    bool first = true;
    auto add = [&](const std::string& path) {
      line += (first ? "{" : ",{") + JsonBytesMember("path", path) + "}";
      first = false;
    };
    for (const std::string& path : outcome.left_alone) add(path);
    for (const auto& [path, why] : outcome.not_restored) add(path);
    for (const auto& [path, code] : outcome.failed) add(path);
    window.PrintLine(line + "]}");
  } else {
    window.PrintLine(RolledBackLine(back));
  }
  // Checked only after the report, so a reader of the JSON gets its line in either case.
  if (id.empty()) return true;
  // Gone meanwhile, or not ours to read: what it replaced is not known.
  if (!outcome.found || outcome.later_version || !outcome.refused.empty()) {
    if (!outcome.refused.empty()) PrintError(Printable(outcome.refused) + ".");
    PrintError("run " + id + " could not be rolled back.");
    return false;
  }
  // One file not restored is enough for false, however many others were.
  return outcome.left_alone.empty() && outcome.not_restored.empty() && outcome.failed.empty() &&
         outcome.damage.empty();
}

void RunEndedWhole(Env& env, const std::string& journal, const std::string& id) {
  if (id.empty()) return;
  // Should it fail, the next start names the run: a needless warning, no harm.
  if (IoCode code = MarkFinished(env, journal, id))
    PrintError("run " + id + ": cannot mark it finished: " + WithPeriod(IoErrorMessage(code)));
}

// Only prints; restoring is left to the user's command.
void NameUnfinishedRuns(const std::string& journal) {
  if (journal.empty()) return;
  for (const KeptRun& run : UnfinishedRuns(*Env::Default(), journal)) {
    PrintError("run " + run.id + " (--all-or-nothing, in " + Printable(run.top) +
               ") did not finish: the files it replaced are not put back. Take them back with "
               "'kav-cli --undo=" + run.id + "'.");
  }
}

}  // namespace kav::cli
