// What became of each file handed to the file rewriter, reported in the
// order the files were handed over, each once its outcome is known.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/run/run_report.h"
#include "engine/run/run_summary.h"

namespace kav {

struct RunState;
class RunWindow;
class CommitQueue;

// A file handed over whose outcome is not reported yet.
struct PendingFile {
  FileEvent event;
  std::uint64_t commit = 0;  // its commit's number; 0: the outcome is known
  // The run's totals once the file was read, shown again if its commit fails.
  std::int32_t total_found = 0;
  std::int32_t total_replaced = 0;
};

class FileOutcomes {
 public:
  // Reports to `report`, or to one of its own.
  FileOutcomes(RunState& state, RunWindow& window, RunReport* report);
  FileOutcomes(const FileOutcomes&) = delete;
  FileOutcomes& operator=(const FileOutcomes&) = delete;

  void Add(PendingFile file) { pending_.push_back(std::move(file)); }
  // Reports the files whose outcome is known, in order; `commits` tells how
  // the commits handed over ended.
  void Deliver(CommitQueue& commits);
  // Shows the file whose commit failed, its counts and the totals up to it,
  // as a run that commits each file before reading the next would show them
  // at this failure.
  void ShowFailed(const std::string& path);
  // The run is over: no failure of it is raised any more.
  void ForgetFailed() { failed_.clear(); }

 private:
  RunState& state_;
  RunWindow& window_;
  RunReport own_report_;
  RunReport* report_;
  std::deque<PendingFile> pending_;
  // Files whose commit failed, reported before their failure may be raised.
  std::vector<PendingFile> failed_;
};

}  // namespace kav
