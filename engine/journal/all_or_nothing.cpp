/*
 * Records the end of an all-or-nothing run and lists the runs that lack one. The record is a
 * directory named kFinishedMark in the run's folder. RollBack calls MarkFinished only after
 * UndoRun has returned, so a run is never marked here before its files were dealt with.
 * UnfinishedRuns filters the runs it can read by their flags and by whether a process still holds
 * them.
 */
#include "engine/journal/all_or_nothing.h"

#include <memory>

#include "engine/journal/journal_files.h"
#include "engine/journal/journal_format.h"

namespace kav {

IoCode MarkFinished(Env& env, const std::string& journal_directory, const std::string& id) {
  if (!IsRunName(id)) return kIoInvalidName;
  std::shared_ptr<Directory> journal, run;
  std::string refusal;
  IoCode code = OpenJournal(env, journal_directory, /*make=*/false, &journal, &refusal);
  if (code == kIoOk) code = OpenChild(env, *journal, id, &run);
  if (code == kIoOk) code = env.CreateDirectory(*run, kFinishedMark);
  // A mark already there counts as success and is still synced, so a repeated call can complete
  // one whose sync failed.
  if (code == kIoExists) code = kIoOk;
  if (code == kIoOk) code = env.SyncDirectory(*run);
  return code;
}

UndoOutcome RollBack(Env& env, const std::string& journal_directory, const std::string& id) {
  UndoOutcome outcome = UndoRun(env, journal_directory, id);
  if (outcome.found && !outcome.later_version) {
    // A mark that cannot be made joins the failures under the run folder's path.
    if (IoCode code = MarkFinished(env, journal_directory, outcome.id)) {
      outcome.failed.emplace_back(journal_directory + kPathSeparator + outcome.id, code);
    }
  }
  return outcome;
}

std::string RolledBackLine(std::size_t files_put_back) {
  return "Rolled back: " + std::to_string(files_put_back) + (files_put_back == 1 ? " file" : " files") +
         " put back";
}

std::vector<KeptRun> UnfinishedRuns(Env& env, const std::string& journal_directory) {
  std::vector<KeptRun> unfinished;
  std::shared_ptr<Directory> journal;
  std::string refusal;
  // A missing or refused journal gives an empty list, and the refusal text is dropped.
  if (OpenJournal(env, journal_directory, /*make=*/false, &journal, &refusal) != kIoOk) return unfinished;
  for (const std::string& id : RunNames(env, *journal)) {
    KeptRun run;
    if (!ReadRun(env, *journal, id, &run, nullptr, /*verify=*/false, nullptr)) continue;
    // One still going will finish, or put its files back, itself.
    if (run.all_or_nothing && !run.finished && !run.undone && RunningProcess(env, *journal, id) == 0)
      unfinished.push_back(std::move(run));
  }
  return unfinished;
}

}  // namespace kav
