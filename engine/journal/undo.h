// Taking a kept run back. What undo may conclude from each record is set
// out in docs/journal-format.md: only what intact records prove is done,
// only under the run's own folder, and only to a file that still holds the
// text the run wrote, with an original that is still the text the run read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/journal/journal_format.h"
#include "platform/env.h"

namespace kav {

struct UndoOutcome {
  bool found = false;           // a run to undo was there
  bool already_undone = false;  // the run named, or with none named every run kept
  bool later_version = false;   // written by a later version: not read
  std::string refused;          // the journal folder is not to be trusted: why
  std::int64_t running = 0;     // the run is still going, made by this process (-1: not known)
  std::string id;
  std::string top;    // the run's folder (or file)
  std::string pairs;  // its search and replace texts, a line each
  std::vector<std::string> restored;    // paths that hold their original text again
  std::vector<std::string> left_alone;  // changed (or gone) since the run
  // Paths whose kept original is no longer the text the run read, and why.
  std::vector<std::pair<std::string, std::string>> not_restored;
  std::vector<std::pair<std::string, IoCode>> failed;
  std::vector<JournalDamage> damage;  // of the run's files: what follows is not known

  // Every file the run replaced is accounted for, and none was refused.
  bool Clean() const {
    return found && !already_undone && !later_version && refused.empty() && running == 0 && left_alone.empty() &&
           not_restored.empty() && failed.empty() && damage.empty();
  }
};

// Takes back the run `id`; "" the latest run not undone yet that replaced
// anything, so that undo after undo steps back run by run. Every file the
// run replaced that still holds the text the run wrote gets its original
// text, permission bits, owner, group, ACL and user attributes back,
// through a temporary file renamed over it; a file that holds its original
// already counts as restored. A file changed since is left alone and named.
// Two undos of one run take turns, and the second finds it undone already.
// A run still going is not touched. The run is marked undone only when its
// records were whole and nothing failed. `starting`, when given, is told
// the outcome (its id, top and pairs) once the run is known to be taken
// back, before any file is.
UndoOutcome UndoRun(Env& env, const std::string& journal_directory, const std::string& id,
                    const std::function<void(const UndoOutcome&)>& starting = nullptr);

}  // namespace kav
