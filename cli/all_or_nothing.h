// kav-cli --all-or-nothing: a run that fails or is stopped puts back every
// file it replaced before the program ends; one cut off before it could (a
// power loss, a kill) is named at the next start, to be undone by hand.
#pragma once

#include <string>

#include "platform/env.h"

namespace kav::cli {

class CliWindow;

// Puts back every file the run `id` of `journal` replaced ("": it kept
// none, so none was replaced), through `env`. Says so on standard output
// ("Rolled back: N files put back", or a JSON line with `json`) and names on
// standard error each file that could not be put back; true when every
// file is back.
bool RollBackRun(Env& env, const std::string& journal, const std::string& id, bool json, CliWindow& window);

// The run `id` ended whole; "" kept nothing.
void RunEndedWhole(Env& env, const std::string& journal, const std::string& id);

// Names on standard error each all-or-nothing run kept that did not come
// to its end, and how to take it back.
void NameUnfinishedRuns(const std::string& journal);

}  // namespace kav::cli
