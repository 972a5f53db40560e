// kav-cli --undo, --runs and --forget: the journal of earlier runs.
#pragma once

#include "cli/options.h"

namespace kav::cli {

// Carries out the journal command `options` names; the exit status.
int JournalCommand(const Options& options);

}  // namespace kav::cli
