/*
 * Holds each file's event back until its outcome is known, so reports keep the order of Add
 * although commits end later. Deliver empties the queue from the front and keeps a copy of each
 * file whose commit failed. ShowFailed looks such a file up and sets the run's counts and labels
 * back to it.
 */
#include "engine/run/file_outcomes.h"

#include <utility>

#include "engine/commit/commit_queue.h"
#include "engine/errors.h"
#include "engine/run/run_state.h"
#include "engine/run/run_window.h"

namespace kav {

FileOutcomes::FileOutcomes(RunState& state, RunWindow& window, RunReport* report)
    : state_(state), window_(window), own_report_(window), report_(report ? report : &own_report_) {}

void FileOutcomes::ShowFailed(const std::string& path) {
  std::vector<const PendingFile*> candidates;
  for (const PendingFile& file : failed_) candidates.push_back(&file);
  // The failure may be raised before Deliver has taken that commit's result, so the file can still
  // be waiting here.
  for (const PendingFile& file : pending_) candidates.push_back(&file);
  for (const PendingFile* candidate : candidates) {
    const PendingFile& file = *candidate;
    if (file.commit == 0 || file.event.path != path) continue;
    state_.FoundInFile = file.event.found;
    state_.ReplacedInFile = file.event.replaced;
    state_.TotalFound = file.total_found;
    state_.TotalReplaced = file.total_replaced;
    window_.SetLabelText(RunLabel::LFileName, path);
    window_.ShowCounter(RunLabel::LNBFoundInFile, file.event.found);
    window_.ShowCounter(RunLabel::LNbReplacedInFile, file.event.replaced);
    window_.ShowCounter(RunLabel::LTotalFound, file.total_found);
    window_.ShowCounter(RunLabel::LTotalReplaced, file.total_replaced);
    return;
  }
}

void FileOutcomes::Deliver(CommitQueue& commits) {
  while (!pending_.empty()) {
    PendingFile& file = pending_.front();
    if (file.commit != 0) {
      CommitResult result;
      // An unfinished commit holds up everything behind it: with commit 1 running, a following
      // file with commit 0 waits too.
      if (!commits.TakeResult(file.commit, &result)) return;
      switch (result.status) {
        case CommitStatus::kCommitted:
          file.event.outcome = FileOutcome::kCommitted;
          break;
        case CommitStatus::kFailed:
          file.event.outcome = FileOutcome::kFailed;
          file.event.failure = {file.event.path, result.operation, IoErrorMessage(result.code), result.code};
          // Copied before the event is moved out below, since ShowFailed needs its path and
          // counts.
          failed_.push_back(file);
          break;
        case CommitStatus::kDropped:
          file.event.outcome = FileOutcome::kDropped;
          break;
      }
    }
    // Moved out first because pop_front destroys `file`; an exception from FileDone then cannot
    // get the event reported twice.
    FileEvent event = std::move(file.event);
    pending_.pop_front();
    report_->FileDone(event);
  }
}

}  // namespace kav
