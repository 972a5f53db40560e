// What the engine needs of the main window. The Qt window, the command-line
// front end and the tests' scripted double implement it; the engine calls
// nothing else of a user interface.
//
// Texts cross this interface as bytes: the window converts its UTF-8 text to
// and from bytes, the engine never interprets them beyond ASCII.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/run/modal_result.h"
#include "engine/run/run_summary.h"

namespace kav {

// The labels that show a run's progress.
enum class RunLabel {
  LRunning,
  LFileName,
  LNBFoundInFile,
  LNbReplacedInFile,
  LTotalFound,
  LTotalReplaced,
};

class RunWindow {
 public:
  virtual ~RunWindow() = default;

  // The pair editor's whole text. Lines are separated by a single LF. The
  // reference stays valid until the next call of a RunWindow method that may
  // pump messages (ProcessOneMessage, ConfirmReplacement, AskYesNoAbort,
  // ShowMessage) or until PairTextVersion() changes.
  virtual const std::string& PairText() = 0;
  // Grows whenever the pair editor's text changes; lets readers cache what
  // they derive from PairText().
  virtual std::uint64_t PairTextVersion() = 0;

  virtual std::string DirectoryText() = 0;
  virtual std::string WildcardText() = 0;

  virtual bool ConfirmationChecked() = 0;   // "Confirmation"
  virtual bool RecurseChecked() = 0;        // "Subdirectories"
  virtual bool SimulateChecked() = 0;       // "Simulate only : don't replace"
  virtual bool CaseSensitiveChecked() = 0;  // "Case sensitive", read at each use
  virtual bool WholeWordChecked() = 0;      // "Whole word only", read at each use

  virtual void SetLabelText(RunLabel label, std::string_view text) = 0;
  // A counter grew or was reset. A window may show the value lazily (at its
  // next servicing) as long as the user sees the same.
  virtual void ShowCounter(RunLabel label, std::int32_t value) {
    SetLabelText(label, std::to_string(value));
  }

  // The status label's enabled look; toggling it makes the status blink.
  virtual void SetStatusEnabled(bool enabled) = 0;
  virtual bool StatusEnabled() = 0;

  virtual void SetStartEnabled(bool enabled) = 0;
  virtual void SetStopEnabled(bool enabled) = 0;

  // Un-ticks "Do not show this message again - use current choice as default"
  // of the Yes/No/Abort prompt.
  virtual void UncheckReuseBox() = 0;

  // The information box: modal, caption "KAV", one OK button, no icon.
  virtual void ShowMessage(std::string_view text) = 0;

  // Handles at most one pending window message; never waits.
  virtual void ProcessOneMessage() = 0;

  // Asks about one replacement. The dialog itself may set StopRequested
  // ("Abort") or clear ConfirmEach ("Yes always") in the run state.
  virtual ModalResult ConfirmReplacement(std::string_view path, std::int32_t line_number,
                                         std::string_view line_before,
                                         std::string_view line_after) = 0;

  // The read-only prompt; may return a remembered answer without showing.
  virtual ModalResult AskYesNoAbort(std::string_view caption, std::string_view line1,
                                    std::string_view line2, std::string_view line3) = 0;

  // What became of a file handed to the rewriter, once that is known: on
  // the run's thread, in the order the files were handed over, each before
  // the walk asks about a later file.
  virtual void FileDone(const FileEvent&) {}
  // A subdirectory could not be listed (`code` is its I/O code); the walk
  // goes on and counts it as empty.
  virtual void DirectoryNotListed(const std::string& /*path*/, int /*code*/) {}
};

}  // namespace kav
