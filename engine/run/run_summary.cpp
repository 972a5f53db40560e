#include "engine/run/run_summary.h"

namespace kav {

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
