/*
 * Adds each event to the run's summary first and only then passes it to the display, so an event
 * stays counted even if the display throws.
 */
#include "engine/run/run_report.h"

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
      // A file with matches but no replacements, say found 3 and replaced 0, is not counted here,
      // yet its 3 still go into found_left_unchanged.
      if (event.replaced > 0) ++summary_.files_left_unchanged;
      summary_.found_left_unchanged += event.found;
      summary_.replaced_left_unchanged += event.replaced;
      break;
    case FileOutcome::kBinary:
      ++summary_.files_binary;
      break;
  }
  display_.FileDone(event);
}

void RunReport::DirectoryNotListed(const std::string& path, int code) {
  summary_.unlisted.push_back({path, code});
  display_.DirectoryNotListed(path, code);
}

void RunReport::FileNotTaken(NamedFileNotTaken file) {
  summary_.not_taken.push_back(std::move(file));
  // The parameter has been moved from, so the display gets the stored element.
  display_.FileNotTaken(summary_.not_taken.back());
}

}  // namespace kav
