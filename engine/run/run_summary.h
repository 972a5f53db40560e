// What a run did, as values: each file handed to the rewriter with what
// became of it, and the run's summary. Front ends report from these, never
// from the labels, whose counts include files that were read but not (yet)
// written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kav {


enum class FileOutcome {
  kUnchanged,      // nothing to replace: only read
  kCommitted,      // rewritten on disk
  kWouldCommit,    // simulating: would have been rewritten
  kFailed,         // its own operation failed; left as it was
  kDropped,        // an earlier failure ended the run first; left as it was
  kStopped,        // the run was stopped first; left as it was
  kBinary,         // a NUL near its start: passed over (RunState::SkipBinary)
};

// A failed operation: the file (or directory) it concerns, what was being
// done ("rename", "write", ...), and the error's text and I/O code (0 for a
// failure that is not a file operation).
struct FailureInfo {
  std::string path;
  std::string operation;
  std::string message;
  int code = 0;
};

struct FileEvent {
  std::string path;
  std::int32_t found = 0;
  std::int32_t replaced = 0;
  FileOutcome outcome = FileOutcome::kUnchanged;
  FailureInfo failure;  // kFailed only
};

// A subdirectory the walk could not list; it counted as empty.
struct UnlistedDirectory {
  std::string path;
  int code = 0;
};

// A file named to the run (RunState::NamedFiles) that it did not take: it
// could not be looked up (`code`, its I/O code), or it is no regular file
// (`code` 0, and `what` says what it is: "a directory", ...).
struct NamedFileNotTaken {
  std::string path;
  int code = 0;
  std::string what;
};

enum class RunStatus { kDone, kStopped, kFailed };

struct RunSummary {
  bool simulate = false;
  RunStatus status = RunStatus::kDone;
  // Files committed (or, simulating, that would be), and the occurrences
  // found and replaced in them and in the files that had nothing to
  // replace: what the files on disk now bear out.
  std::int64_t files_changed = 0;
  std::int64_t found = 0;
  std::int64_t replaced = 0;
  // Files with replacements that were read but left as they were (their
  // commit failed or was dropped, or the run stopped or failed first), and
  // what was only found in them.
  std::int64_t files_left_unchanged = 0;
  std::int64_t found_left_unchanged = 0;
  std::int64_t replaced_left_unchanged = 0;
  // Files passed over as binary.
  std::int64_t files_binary = 0;
  bool failed = false;
  FailureInfo failure;
  std::vector<UnlistedDirectory> unlisted;
  std::vector<NamedFileNotTaken> not_taken;
};

// The words for an outcome in reports: "committed", "unchanged", ...
const char* OutcomeName(FileOutcome outcome);

// What the summary says beyond the run's own counts.
struct SummaryExtras {
  std::int64_t read_only_skipped = 0;
};

// "Done: found 3, replaced 3 in 2 files" ("would replace" when simulating),
// extended by what was left unchanged and what could not be listed: the
// line kav-cli ends a run with and the window's preview shows.
std::string SummaryLine(const RunSummary& summary, const SummaryExtras& extras = {});

}  // namespace kav
