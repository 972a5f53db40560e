// A run's report as it goes: the summary kept up to date with each event,
// which is then passed on to the window.
#pragma once

#include <string>

#include "engine/run/run_summary.h"

namespace kav {

class RunDisplay;

// Keeps a run's summary and passes each event on to the window as it comes.
class RunReport {
 public:
  explicit RunReport(RunDisplay& display) : display_(display) {}

  void Reset(bool simulate) {
    summary_ = RunSummary();
    summary_.simulate = simulate;
  }
  void FileDone(const FileEvent& event);
  void DirectoryNotListed(const std::string& path, int code);
  void FileNotTaken(NamedFileNotTaken file);

  const RunSummary& Summary() const { return summary_; }
  RunSummary& Summary() { return summary_; }

 private:
  RunDisplay& display_;
  RunSummary summary_;
};

}  // namespace kav
