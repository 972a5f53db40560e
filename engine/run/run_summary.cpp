/*
 * Turns a run's outcome values into report words and a one-line summary. The line opens with the
 * status and main counts, then gains a semicolon clause for each kind of skipped or left-over item
 * whose count is above zero.
 */
#include "engine/run/run_summary.h"

#include <string_view>

namespace kav {

namespace {

// Only appends an s, so it suits words with regular plurals: 1 gives "1 file", 0 gives "0 files".
std::string Plural(std::int64_t n, std::string_view word) {
  std::string s = std::to_string(n) + " " + std::string(word);
  if (n != 1) s += "s";
  return s;
}

}  // namespace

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
  // Reached only by a value outside the enumerators; with no default in the switch, a compiler can
  // warn about a missing case.
  return "unchanged";
}

std::string SummaryLine(const RunSummary& summary, const SummaryExtras& extras) {
  // A failed run also begins with "Stopped"; the line leaves out the failure itself, which stays
  // in summary.failure.
  std::string line = summary.status == RunStatus::kDone ? "Done" : "Stopped";
  line += ": found " + std::to_string(summary.found) +
          (summary.simulate ? ", would replace " : ", replaced ") +
          std::to_string(summary.replaced) + " in " + Plural(summary.files_changed, "file");
  if (summary.files_left_unchanged > 0) {
    line += "; " + Plural(summary.files_left_unchanged, "file") + " with replacements left unchanged";
  }
  if (summary.files_binary > 0) {
    line += "; " + std::to_string(summary.files_binary) +
            (summary.files_binary == 1 ? " binary file" : " binary files") + " skipped";
  }
  if (extras.read_only_skipped > 0) {
    line += "; " + std::to_string(extras.read_only_skipped) +
            (extras.read_only_skipped == 1 ? " read-only file" : " read-only files") + " skipped";
  }
  if (!summary.unlisted.empty()) {
    line += "; " + std::to_string(summary.unlisted.size()) +
            (summary.unlisted.size() == 1 ? " directory" : " directories") + " not listed";
  }
  if (!summary.not_taken.empty()) {
    line += "; " + std::to_string(summary.not_taken.size()) +
            (summary.not_taken.size() == 1 ? " named file" : " named files") + " not taken";
  }
  return line;
}

}  // namespace kav
