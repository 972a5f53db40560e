// The window's Undo: the latest run not undone yet whose tree holds the
// directory box's folder or lies inside it, taken back from the journal
// kav-cli keeps, after a question that names it. Pressed again, it steps
// back run by run; a run still going, in any process, is refused.
#pragma once

#include <string>

#include "engine/journal/run_catalogue.h"
#include "engine/journal/undo.h"

namespace kav {
class Env;
}

namespace kav::window {

class FormView;

// "Undo the run of <date time> in <folder> (<pairs>), <N> files?"
std::string UndoQuestion(const KeptRun& run);

// "Undone: N files restored" ("Undone in part" when the run's journal is
// damaged, so the run stays kept).
std::string UndoneLine(const UndoOutcome& outcome);

// The files an undo left as they were, each with why, and the damage it
// met; "" when there are none.
std::string LeftAsTheyWere(const UndoOutcome& outcome);

// Makes Undo available when there is a run to take back for `folder`
// (absolute) in `journal`, and not during a run (`running`); its hint says
// why it is not.
void ShowUndoAvailable(FormView& view, Env& env, const std::string& journal, const std::string& folder,
                       bool running);

// Undo pressed: names the run for `folder`, asks, and takes it back. The
// status says what was restored; the information box names the files left
// as they were, and why nothing was undone when nothing was.
void UndoLatestRun(FormView& view, Env& env, const std::string& journal, const std::string& folder);

}  // namespace kav::window
