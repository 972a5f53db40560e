#include "engine/run/run_summary.h"

#include "engine/run/run_window.h"

namespace kav {

void RunReport::FileDone(const FileEvent& event) {
  switch (event.outcome) {
    case FileOutcome::kUnchanged:
    case FileOutcome::kCommitted:
    case FileOutcome::kWouldCommit:
      if (event.outcome != FileOutcome::kUnchanged) ++summary_.files_changed;
      summary_.found += event.found;
      summary_.replaced += event.replaced;
      break;
    case FileOutcome::kFailed:
    case FileOutcome::kDropped:
    case FileOutcome::kStopped:
      if (event.replaced > 0) ++summary_.files_left_unchanged;
      summary_.found_left_unchanged += event.found;
      summary_.replaced_left_unchanged += event.replaced;
      break;
    case FileOutcome::kBinary:
      ++summary_.files_binary;
      break;
  }
  window_.FileDone(event);
}

void RunReport::DirectoryNotListed(const std::string& path, int code) {
  summary_.unlisted.push_back({path, code});
  window_.DirectoryNotListed(path, code);
}

const char* OutcomeName(FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::kUnchanged: return "unchanged";
    case FileOutcome::kCommitted: return "committed";
    case FileOutcome::kWouldCommit: return "would_commit";
    case FileOutcome::kFailed: return "failed";
    case FileOutcome::kDropped: return "dropped";
    case FileOutcome::kStopped: return "stopped";
    case FileOutcome::kBinary: return "binary";
  }
  return "unchanged";
}

}  // namespace kav
