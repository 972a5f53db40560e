// kav-cli --undo, --runs and --forget: the journal of earlier runs.
#pragma once

#include "cli/options.h"
#include "engine/journal/undo.h"

namespace kav::cli {

// Carries out the journal command `options` names; the exit status.
int JournalCommand(const Options& options);

// On standard error, a line for each file an undo did not give back (and
// why), and for the damage it found.
void ReportFilesNotRestored(const UndoOutcome& outcome);

}  // namespace kav::cli
