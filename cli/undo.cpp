/*
 * Carries out the journal commands: listing the kept runs, undoing one, and dropping them.
 * JournalCommand is the entry; it finds the journal directory and hands it to one command, which
 * has the engine do the work through Env::Default() and turns the outcome into messages. Results
 * go to standard output, refusals and problems with single files to standard error, and the
 * returned int is 0 for success or 1. An undo without an id first goes through ChooseRun, which
 * looks for a run that belongs to the current folder.
 */
#include "cli/undo.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "cli/cli_window.h"
#include "engine/errors.h"
#include "engine/journal/journal_files.h"
#include "engine/journal/run_catalogue.h"
#include "engine/journal/run_journal.h"
#include "engine/journal/undo.h"
#include "platform/env.h"

namespace kav::cli {
namespace {

// The text is written as it stands, so callers pass paths and other foreign text through Printable
// first.
void PrintError(const std::string& text) { std::fprintf(stderr, "kav-cli: %s\n", text.c_str()); }

std::string When(std::int64_t ns) {
  return LocalTimeText(static_cast<std::time_t>(ns / 1000000000), "%Y-%m-%d %H:%M:%S");
}

// Divides by 1024 until the value is below it or the last unit is reached; the bound of 4 keeps
// the index inside `units`. 1536 gives "1.5 KiB" and 1023 stays the exact "1023 B". Rounding comes
// after the choice of unit, so 1048575 shows as "1024.0 KiB".
std::string Size(std::uint64_t bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  }
  return text;
}

std::string Pairs(const std::string& lines) { return PairsLine(lines, Printable); }

// Damage in the journal, one line each on the standard error.
class PrintDamage : public JournalReporter {
 public:
  void Damage(const JournalDamage& d) override { PrintError(DamageText(d)); }
  // Static, so that ReportFilesNotRestored can word the damage of an undo in the same way without
  // a reporter object.
  static std::string DamageText(const JournalDamage& d) {
    std::string where = "run " + d.run;
    // Damage without a file name concerns the run as a whole, so there is no line number to give.
    if (!d.file.empty()) where += ": " + d.file + " line " + std::to_string(d.line);
    return where + ": " + Printable(d.reason) + ".";
  }
};

int ListRunsCommand(const std::string& journal) {
  PrintDamage damage;
  std::string refusal;
  std::vector<KeptRun> runs = ListRuns(*Env::Default(), journal, &damage, &refusal);
  if (!refusal.empty()) {
    PrintError(Printable(refusal) + ".");
    return 1;
  }
  // An empty journal is a normal answer, not an error, hence status 0.
  if (runs.empty()) {
    std::printf("No runs kept.\n");
    return 0;
  }
  for (const KeptRun& run : runs) {
    // For a run in a later format just the id and the version are shown, and none of its other
    // fields.
    if (run.later_version) {
      std::printf("%s  (written by a later version of kav: journal version %d)\n", run.id.c_str(), run.version);
      continue;
    }
    // A run that is still going is unfinished too, so the mark is printed further down just when
    // `process` is 0; otherwise "(running)" says enough.
    const bool unfinished = run.all_or_nothing && !run.finished && !run.undone;
    std::printf("%s  %s  %zu file%s  %s  %s  %s%s%s%s%s\n", run.id.c_str(), When(run.when_ns).c_str(), run.files,
                run.files == 1 ? "" : "s", Size(run.bytes).c_str(), Printable(run.top).c_str(),
                Pairs(run.pairs).c_str(), run.process != 0 ? "  (running)" : "", run.undone ? "  (undone)" : "",
                unfinished && run.process == 0 ? "  (all-or-nothing, unfinished)" : "",
                run.damaged ? "  (damaged)" : "");
  }
  // The flush brings out write errors, such as a full disk, that buffered printf calls may not
  // have met yet; a list cut short then returns 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// With no run named: the latest run for the current folder, and a word on
// a later one elsewhere; *status is set when there is none to take back.
std::string ChooseRun(const std::string& journal, int* status) {
  Env& env = *Env::Default();
  std::string folder;
  // An IoCode other than zero is a failure, so the body runs when the call did not succeed.
  if (IoCode code = env.GetCurrentDirectory(&folder)) {
    PrintError("the current folder: " + WithPeriod(IoErrorMessage(code)));
    *status = 1;
    return {};
  }
  UndoChoice choice;
  std::string refusal;
  if (IoCode code = ChooseRunToUndo(env, journal, folder, &choice, &refusal)) {
    PrintError(refusal.empty() ? Printable(journal) + ": " + WithPeriod(IoErrorMessage(code)) : Printable(refusal) + ".");
    *status = 1;
    return {};
  }
  const KeptRun& other = choice.elsewhere;
  // This is a notice and does not set the status: when a run for this folder was found as well,
  // that one is still undone.
  if (!other.id.empty()) {
    PrintError("the latest run, " + other.id + " in " + (other.top.empty() ? "an unknown folder" : Printable(other.top)) +
               ", is not under this folder; kav-cli --undo=" + other.id + " takes it back");
  }
  if (choice.id.empty()) {
    // With a run elsewhere the notice above has already explained the case, so no second message
    // is printed, though the status is still 1.
    if (other.id.empty())
      PrintError(choice.undone.empty() ? "no run to undo." : "no run to undo: every run kept was undone already.");
    *status = 1;
  }
  return choice.id;
}

int UndoCommand(const std::string& journal, std::string id) {
  if (id.empty()) {
    // ChooseRun writes the status on failure alone, so it has to start at 0.
    int status = 0;
    id = ChooseRun(journal, &status);
    if (status != 0) return status;
  }
  UndoOutcome outcome = UndoRun(*Env::Default(), journal, id, [](const UndoOutcome& run) {
    std::printf("Undoing run %s in %s: %s\n", run.id.c_str(), Printable(run.top).c_str(), Pairs(run.pairs).c_str());
    // Flushed at once: standard output is buffered when it goes to a file or pipe, and the
    // messages on standard error could otherwise overtake this line.
    std::fflush(stdout);
  });
  if (!outcome.refused.empty()) {
    PrintError(Printable(outcome.refused) + ".");
    return 1;
  }
  if (outcome.running != 0) {
    PrintError(Printable(StillGoing(outcome.id, outcome.top, outcome.running)) + ".");
    return 1;
  }
  // When the run was not found because something could not be read, the I/O errors are shown in
  // place of "no run ... is kept".
  if (!outcome.found) {
    for (const auto& [path, code] : outcome.failed) PrintError(Printable(path) + ": " + WithPeriod(IoErrorMessage(code)));
    if (outcome.failed.empty())
      PrintError(id.empty() ? "no run to undo." : "no run " + Printable(id) + " is kept (see --runs).");
    return 1;
  }
  if (outcome.already_undone) {
    PrintError(id.empty() ? "no run to undo: every run kept was undone already."
                          : "run " + outcome.id + " was undone already.");
    return 1;
  }
  if (outcome.later_version) {
    PrintError("run " + outcome.id + " was written by a later version of kav; it is not undone.");
    return 1;
  }
  ReportFilesNotRestored(outcome);
  // Adds the files changed since the run to those that could not be restored; entries in `failed`
  // are not counted. With 3 restored, 1 changed and 1 not restored, the summary says "3 files
  // restored, 2 left as they are".
  const std::size_t left = outcome.left_alone.size() + outcome.not_restored.size();
  std::string summary = std::string(outcome.damage.empty() ? "Undone" : "Undone in part") + ": run " + outcome.id +
                        ", " + std::to_string(outcome.restored.size()) + " file" +
                        (outcome.restored.size() == 1 ? "" : "s") + " restored";
  if (left != 0) summary += ", " + std::to_string(left) + " left as they are";
  if (!outcome.damage.empty()) summary += "; its journal is damaged, the run is kept";
  std::printf("%s\n", summary.c_str());
  // The status follows Clean(), not the wording of the summary.
  return outcome.Clean() ? 0 : 1;
}

}  // namespace

// Prints one line per problem on standard error, journal damage first, and nothing when the four
// lists are empty. It sets no status; the caller judges the outcome.
void ReportFilesNotRestored(const UndoOutcome& outcome) {
  for (const JournalDamage& d : outcome.damage) PrintError(PrintDamage::DamageText(d));
  for (const std::string& path : outcome.left_alone)
    PrintError(Printable(path) + ": changed since the run; left as it is.");
  for (const auto& [path, why] : outcome.not_restored) PrintError(Printable(path) + ": " + why + "; left as it is.");
  for (const auto& [path, code] : outcome.failed) PrintError(Printable(path) + ": " + WithPeriod(IoErrorMessage(code)));
}

// Call it just when one of the journal commands was asked for: whatever is neither `runs` nor
// `undo` goes on to ForgetRuns, which drops the kept runs. `runs` is tested first and so wins over
// `undo`.
int JournalCommand(const Options& options) {
  const std::string journal = JournalDirectory();
  if (journal.empty()) {
#ifdef _WIN32
    PrintError("no state directory: set LOCALAPPDATA.");
#else
    PrintError("no state directory: set HOME or XDG_STATE_HOME.");
#endif
    return 1;
  }
  if (options.runs) return ListRunsCommand(journal);
  if (options.undo) return UndoCommand(journal, options.undo_id);
  std::string refusal;
  if (IoCode code = ForgetRuns(*Env::Default(), journal, &refusal)) {
    // A refusal in words takes precedence; without one, the journal's path and the text of the
    // code are printed.
    PrintError(refusal.empty() ? Printable(journal) + ": " + WithPeriod(IoErrorMessage(code)) : Printable(refusal) + ".");
    return 1;
  }
  std::printf("Every kept run dropped.\n");
  return 0;
}

}  // namespace kav::cli
