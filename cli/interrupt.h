// Ctrl-C and its kin. The first SIGINT, SIGTERM or SIGHUP only asks the run
// to stop, so the file in hand is discarded cleanly and nothing half-written
// remains; a second one ends the program at once, after removing the
// temporary file of the file in hand.
#pragma once

#include <string_view>

namespace kav::cli {

// Also ignores SIGPIPE, so that a closed output pipe cannot kill the program
// in the middle of a file.
void InstallInterruptHandlers();

bool InterruptRequested();

// The temporary file that a second interrupt removes; empty for none.
void SetPathToRemoveOnKill(std::string_view path);

}  // namespace kav::cli
