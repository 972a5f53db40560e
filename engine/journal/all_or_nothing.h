// Runs that change every file or none. Such a run's journal says so in its
// header; when the run fails or is stopped, RollBack puts back every file
// it replaced, as an undo of the run would, and marks the run finished, as
// a run that ends whole is marked too. A run cut off before that (a power
// loss, a kill) is still unfinished in the journal: UnfinishedRuns names
// it, so that it can be undone; nothing undoes it unasked.
#pragma once

#include <string>
#include <vector>

#include "engine/journal/run_catalogue.h"
#include "engine/journal/undo.h"
#include "platform/env.h"

namespace kav {

// Marks the all-or-nothing run `id` as having come to its end.
IoCode MarkFinished(Env& env, const std::string& journal_directory, const std::string& id);

// Takes back the run `id` (the commits are all done: the run's journal is
// closed), its last change first, then marks it finished: whatever could
// not be put back has been named by then.
UndoOutcome RollBack(Env& env, const std::string& journal_directory, const std::string& id);

// "Rolled back: N files put back", what a front end says of a RollBack.
std::string RolledBackLine(std::size_t files_put_back);

// The all-or-nothing runs kept that neither finished nor were undone, and
// are not going any more, oldest first.
std::vector<KeptRun> UnfinishedRuns(Env& env, const std::string& journal_directory);

}  // namespace kav
