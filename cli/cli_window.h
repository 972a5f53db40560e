// The main window of the command-line front end: settings come from the
// command line, progress goes to a line on standard error, questions go to
// the terminal.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>
#include <string_view>

#include "cli/options.h"
#include "engine/run/run_window.h"

namespace kav {
struct RunState;
class RunControl;
}  // namespace kav

namespace kav::cli {

// Asks questions on the controlling terminal, or on standard input and
// standard error when there is none.
class Prompter {
 public:
  Prompter() = default;
  ~Prompter();
  Prompter(const Prompter&) = delete;
  Prompter& operator=(const Prompter&) = delete;

  // Shows `question` until an answer begins with one of `accepted`; gives
  // that letter in lower case, or 0 when the input ended or an interrupt
  // came.
  char Ask(std::string_view question, std::string_view accepted, std::string_view again);
  bool OnTerminal();
  // Whether the answers would come from standard input: there is no
  // terminal to ask on.
  bool AnswersFromStandardInput();

 private:
  void Open();
  void Write(std::string_view text);
  // One line of input without its end; false at the end of input or on an interrupt.
  bool ReadLine(std::string* line);

  bool opened_ = false;
  int tty_fd_ = -1;
  int in_fd_ = 0;
  int out_fd_ = 2;
};

class CliWindow : public RunWindow {
 public:
  // `progress`: show the progress line on standard error (a terminal).
  // `pairs`: search, replacement, search, ... as the run takes them.
  CliWindow(RunState& state, const Options& options, ReadOnlyMode read_only, std::vector<std::string> pairs,
            bool progress);

  // Needed for Ctrl-C (RunControl::StopClick).
  void Attach(RunControl* control) { control_ = control; }

  // After the run: removes the progress line.
  void FinishRun();

  // The information box's text, if the engine showed one.
  bool MessageShown() const { return message_shown_; }
  const std::string& Message() const { return message_; }

  // Read-only files the user (or --read-only) chose to skip.
  std::int64_t ReadOnlySkipped() const { return read_only_skipped_; }

  // A line of standard output, with the progress line out of the way.
  void PrintLine(const std::string& line);
  // Bytes of standard output as they are, a piece of longer text.
  void PrintText(std::string_view text);

  // RunWindow: what the command line reads, shows and asks (it has no
  // buttons and no blinking status).
  // The pairs go to the run as texts: there is no editor text.
  const std::string& PairText() override { return no_text_; }
  const std::vector<std::string>* PairLines() override { return &pairs_; }
  std::uint64_t PairTextVersion() override { return 1; }
  std::string DirectoryText() override { return options_.directory; }
  // Every name: the globs and ignore files choose (RunState::Selection).
  std::string WildcardText() override { return "*"; }
  bool ConfirmationChecked() override { return options_.confirm; }
  bool RecurseChecked() override { return options_.recurse; }
  bool SimulateChecked() override { return options_.simulate; }
  bool CaseSensitiveChecked() override { return options_.case_sensitive; }
  bool WholeWordChecked() override { return options_.whole_word; }
  void SetLabelText(RunLabel label, std::string_view text) override;
  void ShowCounter(RunLabel label, std::int32_t value) override;
  void ShowMessage(std::string_view text) override;
  void ProcessOneMessage() override;
  ModalResult ConfirmReplacement(std::string_view path, std::int32_t line_number,
                                 std::string_view line_before, std::string_view line_after) override;
  ModalResult AskYesNoAbort(std::string_view caption, std::string_view line1,
                            std::string_view line2, std::string_view line3) override;
  void FileDone(const FileEvent& event) override;
  void DirectoryNotListed(const std::string& path, int code) override;
  void FileNotTaken(const NamedFileNotTaken& file) override;

 private:
  void DrawProgress();
  void ClearProgress();

  RunState& state_;
  const Options& options_;
  ReadOnlyMode read_only_;
  std::vector<std::string> pairs_;
  const std::string no_text_;
  RunControl* control_ = nullptr;
  Prompter prompter_;

  bool message_shown_ = false;
  std::string message_;
  bool stop_forwarded_ = false;
  std::int64_t read_only_skipped_ = 0;

  // The file in hand, for the progress line.
  std::string file_path_;
  std::int64_t files_started_ = 0;

  // Progress line.
  bool progress_;
  bool progress_drawn_ = false;
  timespec next_draw_{};
};

// An excerpt of the line before and after one replacement: the changed part
// with some context, control bytes made visible. `mark` wraps the changed
// part in reverse video.
struct LineExcerpt {
  std::string before;
  std::string after;
};
LineExcerpt ExcerptOfChange(std::string_view before, std::string_view after, bool mark);

// Bytes below 32 and 127 as \xNN, so a line cannot drive the terminal.
std::string Printable(std::string_view text);

}  // namespace kav::cli
