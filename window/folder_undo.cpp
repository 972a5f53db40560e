/*
 * Finds the latest run that can be undone for a folder, asks about it, has the journal engine take
 * it back and words the result. ShowUndoAvailable and UndoLatestRun both choose the run through
 * ChooseRunToUndo, the first to set the button and its hint, the second to act. Nothing is
 * remembered between the two, so a press chooses afresh and may meet another answer than the
 * button showed.
 */
#include "window/folder_undo.h"

#include <ctime>

#include "engine/errors.h"
#include "engine/journal/journal_files.h"
#include "engine/text/utf8.h"
#include "platform/env.h"
#include "window/main_form.h"

namespace kav::window {
namespace {

std::string Files(std::size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

// A refusal of the engine ("run ... is still going") as a sentence.
std::string Sentence(std::string text) {
  // Only ASCII a to z is raised, so a text that begins with a multi-byte UTF-8 character keeps its
  // bytes.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return WithPeriod(text);
}

std::string StillGoingText(const std::string& id, const std::string& top, std::int64_t process) {
  return Sentence(StillGoing(id, top, process) + "; it cannot be undone before it ends");
}

std::string NothingToUndo(const UndoChoice& choice) {
  // An empty `undone` tells a folder without runs from one whose runs were all taken back.
  return choice.undone.empty() ? "Nothing to undo: no run was made in this folder"
                               : "Nothing to undo: every run made in this folder was undone already";
}

}  // namespace

std::string UndoQuestion(const KeptRun& run) {
  // when_ns counts nanoseconds; the whole division drops the fraction, so 1500000000 becomes
  // second 1.
  const std::string when = LocalTimeText(static_cast<std::time_t>(run.when_ns / 1000000000), "%Y-%m-%d %H:%M:%S");
  return "Undo the run of " + when + " in " + run.top + " (" + PairsLine(run.pairs, ShownInMessage) + "), " +
         Files(run.files) + "?";
}

std::string UndoneLine(const UndoOutcome& outcome) {
  return std::string(outcome.damage.empty() ? "Undone: " : "Undone in part: ") + Files(outcome.restored.size()) +
         " restored";
}

std::string LeftAsTheyWere(const UndoOutcome& outcome) {
  std::string files;
  for (const std::string& path : outcome.left_alone) files += "\n" + path + ": changed since the run";
  for (const auto& [path, why] : outcome.not_restored) files += "\n" + path + ": " + why;
  for (const auto& [path, code] : outcome.failed) files += "\n" + path + ": " + IoErrorMessage(code);
  std::string damage;
  for (const JournalDamage& d : outcome.damage) {
    // Damage not tied to a file gives its reason alone, without a line number.
    damage += "\n" + (d.file.empty() ? std::string() : d.file + " line " + std::to_string(d.line) + ": ") + d.reason;
  }
  std::string text;
  if (!files.empty()) text = "These files were left as they are:" + files;
  if (!damage.empty()) {
    // The blank line parts the two sections only when both are there; with neither, the result
    // stays empty and the caller shows no box.
    if (!text.empty()) text += "\n\n";
    text += "The journal of run " + outcome.id + " is damaged; what follows the damage was not undone, and the run "
            "is kept:" + damage;
  }
  return text;
}

void ShowUndoAvailable(FormView& view, Env& env, const std::string& journal, const std::string& folder,
                       bool running) {
  // An empty `why` means that Undo is available; each branch that rules it out must set a reason.
  std::string why;
  // Comes first so that the journal is not searched during a run; MainForm passes an empty folder
  // then.
  if (running) {
    why = "Undo waits until the run has ended";
  } else if (journal.empty()) {
    why = "Nothing to undo: runs are not kept without a state directory";
  } else {
    UndoChoice choice;
    std::string refusal;
    if (IoCode code = ChooseRunToUndo(env, journal, folder, &choice, &refusal)) {
      // The engine's own refusal says more than the code, so the code's message is used only
      // without one.
      why = Sentence(refusal.empty() ? journal + ": " + IoErrorMessage(code) : refusal);
    } else if (choice.id.empty()) {
      why = NothingToUndo(choice);
    }
  }
  view.EnableControl(Control::bnUndo, why.empty());
  // The layout's hint is put back when Undo is available, or the last reason would stay on an
  // enabled button.
  view.SetHint(Control::bnUndo, why.empty() ? RowOf(Control::bnUndo).hint : std::string_view(why));
}

void UndoLatestRun(FormView& view, Env& env, const std::string& journal, const std::string& folder) {
  if (journal.empty()) {
    view.Inform("Nothing to undo: runs are not kept without a state directory.");
    return;
  }
  UndoChoice choice;
  std::string refusal;
  if (IoCode code = ChooseRunToUndo(env, journal, folder, &choice, &refusal)) {
    view.Inform(Sentence(refusal.empty() ? journal + ": " + IoErrorMessage(code) : refusal));
    return;
  }
  if (choice.id.empty()) {
    view.Inform(WithPeriod(NothingToUndo(choice)));
    return;
  }
  // Asked about before the question: its files are still changing.
  if (choice.run.process != 0) {
    view.Inform(StillGoingText(choice.id, choice.run.top, choice.run.process));
    return;
  }
  if (!view.AskYesNo(UndoQuestion(choice.run))) return;

  // The state can change while the question is open, so the outcome is examined anew: the run may
  // by now be refused, going, gone or undone. Only the last branch reports restored files.
  const UndoOutcome outcome = UndoRun(env, journal, choice.id);
  if (!outcome.refused.empty()) {
    view.Inform(Sentence(outcome.refused));
  } else if (outcome.running != 0) {
    view.Inform(StillGoingText(outcome.id, outcome.top, outcome.running));
  } else if (!outcome.found) {
    std::string text = "Run " + choice.id + " is no longer kept.";
    // Failures met on the way are added, since they may be why the run was not found.
    for (const auto& [path, code] : outcome.failed) text += "\n" + path + ": " + IoErrorMessage(code);
    view.Inform(text);
  } else if (outcome.already_undone) {
    view.Inform("Run " + outcome.id + " was undone already.");
  } else if (outcome.later_version) {
    view.Inform("Run " + outcome.id + " was written by a later version of KAV; it is not undone.");
  } else {
    view.ShowLabel(Label::LRunning, UndoneLine(outcome));
    // The box opens only for files left alone or damage; a full undo shows just the status line.
    if (std::string left = LeftAsTheyWere(outcome); !left.empty()) view.Inform(left);
  }
}

}  // namespace kav::window
