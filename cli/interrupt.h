// Ctrl-C and its kin. The first SIGINT, SIGTERM or SIGHUP only asks the run
// to stop, so the file in hand is discarded cleanly and nothing half-written
// remains; a second one ends the program at once, after removing the
// temporary files that were to replace a user's file: the file in hand's and
// those of the commits (or of the rollback) under way. The journal's files
// stay, so that undo can take back what was replaced.
#pragma once

#include <memory>
#include <string>

#include "platform/forwarding_env.h"

namespace kav::cli {

// Also ignores SIGPIPE, so that a closed output pipe cannot kill the program
// in the middle of a file.
void InstallInterruptHandlers();

bool InterruptRequested();

// The env for the engine: notes each temporary file that is to replace a
// user's file (kTempFileName) from just before it is created until it is
// renamed or removed, for a second interrupt to remove.
class RemoveOnKillEnv : public ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;

  IoCode CreateTemporary(Directory& directory, std::string_view name,
                         std::unique_ptr<WritableFile>* file) override;
  IoCode CreateNamelessTemporary(Directory& directory, std::string_view name,
                                 std::unique_ptr<WritableFile>* file) override;
};

}  // namespace kav::cli
