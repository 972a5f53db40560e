// What the engine needs of the main window, in three parts: what a run
// reads, what it shows and what it asks. The Qt and Win32 windows, the
// command-line front end and the tests' scripted double implement them; the
// engine calls nothing else of a user interface.
//
// Texts cross this interface as bytes: the window converts its UTF-8 text to
// and from bytes, the engine never interprets them beyond ASCII.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// What a run reads of the window. Read at each use: the window allows
// changes during a run.
class RunInputs {
 public:
  virtual ~RunInputs() = default;

  // The pair editor's whole text. Lines are separated by a single LF. The
  // reference stays valid until the next call of a window method that may
  // pump messages (ProcessOneMessage, ConfirmReplacement, AskYesNoAbort,
  // ShowMessage) or until PairTextVersion() changes.
  virtual const std::string& PairText() = 0;
  // Grows whenever the pair editor's text changes; lets readers cache what
  // they derive from PairText().
  virtual std::uint64_t PairTextVersion() = 0;
  // The pairs as texts (search, replacement, ...), for a front end that has
  // them so (kav-cli): the run takes them as they are, no editor text in
  // between. Null: the pairs are the lines of PairText().
  virtual const std::vector<std::string>* PairLines() { return nullptr; }

  virtual std::string DirectoryText() { return {}; }
  virtual std::string WildcardText() { return {}; }

  virtual bool ConfirmationChecked() { return false; }   // "Confirmation"
  virtual bool RecurseChecked() { return false; }        // "Subdirectories"
  virtual bool SimulateChecked() { return false; }       // "Simulate only : don't replace"
  virtual bool CaseSensitiveChecked() { return false; }  // "Case sensitive", read at each use
  virtual bool WholeWordChecked() { return false; }      // "Whole word only", read at each use
};

// What a run shows: progress labels, counters, the buttons' states, messages
// and what became of each file. Showing nothing is a valid window.
class RunDisplay {
 public:
  virtual ~RunDisplay() = default;

  virtual void SetLabelText(RunLabel, std::string_view) {}
  // A counter grew or was reset. A window may show the value lazily (at its
  // next servicing) as long as the user sees the same.
  virtual void ShowCounter(RunLabel label, std::int32_t value) {
    SetLabelText(label, std::to_string(value));
  }

  // The status label's enabled look; toggling it makes the status blink.
  virtual void SetStatusEnabled(bool) {}
  virtual bool StatusEnabled() { return true; }

  virtual void SetStartEnabled(bool) {}
  virtual void SetStopEnabled(bool) {}

  // The information box: modal, caption "KAV", one OK button, no icon.
  virtual void ShowMessage(std::string_view) {}

  // Handles at most one pending window message; never waits.
  virtual void ProcessOneMessage() {}

  // What became of a file handed to the rewriter, once that is known: on
  // the run's thread, in the order the files were handed over, each before
  // the walk asks about a later file.
  virtual void FileDone(const FileEvent&) {}
  // A subdirectory could not be listed (`code` is its I/O code); the walk
  // goes on and counts it as empty.
  virtual void DirectoryNotListed(const std::string& /*path*/, int /*code*/) {}
  // A file named to the run was not taken; the run goes on.
  virtual void FileNotTaken(const NamedFileNotTaken& /*file*/) {}
};

// What a run asks the user. Without a user, every replacement is made and
// a read-only file is left alone.
class RunQuestions {
 public:
  virtual ~RunQuestions() = default;

  // Asks about one replacement: mrNo keeps the text, mrAbort ("Abort") also
  // stops the run, mrAll ("Yes always") replaces and asks no more in this
  // run; any other answer replaces. The run acts on the answer: the window
  // changes nothing of the run's state.
  virtual ModalResult ConfirmReplacement(std::string_view /*path*/, std::int32_t /*line_number*/,
                                         std::string_view /*line_before*/,
                                         std::string_view /*line_after*/) {
    return mrYes;
  }

  // The read-only prompt; may return a remembered answer without showing.
  virtual ModalResult AskYesNoAbort(std::string_view /*caption*/, std::string_view /*line1*/,
                                    std::string_view /*line2*/, std::string_view /*line3*/) {
    return mrNo;
  }
  // Un-ticks "Do not show this message again - use current choice as default"
  // of the Yes/No/Abort prompt.
  virtual void UncheckReuseBox() {}
};

// The whole window a run is given: a front end implements what it uses.
class RunWindow : public RunInputs, public RunDisplay, public RunQuestions {};

}  // namespace kav
