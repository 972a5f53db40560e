/*
 * Puts the engine's questions, progress and results on a terminal. Questions, the progress line
 * and errors go out by direct writes, report lines through buffered stdout; as both may share one
 * screen, the progress line is erased and stdout flushed before a question or an error.
 * ProcessOneMessage is the repeated step: it passes an interrupt on once and redraws the progress
 * line when due, from the file name SetLabelText noted and the totals in the run's state.
 */
#include "cli/cli_window.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "cli/interrupt.h"
#include "cli/run_report_text.h"
#include "cli/terminal.h"
#include "engine/errors.h"
#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "engine/text/utf8.h"

namespace kav::cli {

namespace {

// At most five progress refreshes a second.
constexpr long kProgressIntervalNs = 200'000'000;
#ifdef CLOCK_MONOTONIC_COARSE
constexpr clockid_t kProgressClock = CLOCK_MONOTONIC_COARSE;  // cheap, and fine enough for that
#else
constexpr clockid_t kProgressClock = CLOCK_MONOTONIC;
#endif
constexpr std::size_t kContext = 40;      // bytes shown on each side of a change
constexpr std::size_t kMaxChanged = 160;  // bytes shown of the changed part itself
constexpr std::size_t kLeastCut = 8;      // characters of context cut at the least

std::size_t Characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nothing sensible to do about a lost message
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Equal times count as later too, so a redraw due exactly now is made.
bool Later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

std::string Plural(std::int64_t n, std::string_view word) {
  std::string s = std::to_string(n) + " " + std::string(word);
  if (n != 1) s += "s";
  return s;
}

// The first `width` columns of a UTF-8 text (one column per character).
std::string FitColumns(const std::string& text, std::size_t width) {
  // Stops only where a character past the width begins, so the continuation bytes of the last one
  // that fits are kept.
  std::size_t columns = 0, i = 0;
  for (; i < text.size(); ++i) {
    if (!IsContinuationByte(text[i])) {
      if (columns == width) break;
      ++columns;
    }
  }
  return text.substr(0, i);
}

}  // namespace

std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be -61: it would pass for a control
    // byte and index kHex out of range.
    auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Strips the common beginning and the common end of the two lines; what is left is the change. For
// "foo bar" and "foo baz" the prefix is 6, the suffix 0, and the changed parts are "r" and "z".
LineExcerpt ExcerptOfChange(std::string_view before, std::string_view after, bool mark) {
  std::size_t prefix = 0;
  std::size_t shorter = std::min(before.size(), after.size());
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  // The suffix may use only what the prefix left of the shorter line. For "aa" and "aaa" the
  // prefix is 2 and the suffix must stay 0; a suffix of 2 would make the length in `changed` wrap
  // below zero.
  std::size_t suffix = 0;
  while (suffix < shorter - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;

  // The context is cut, never inside a character, only where that spares
  // more than a few characters: "..." must not stand for two blanks.
  std::size_t left_start = prefix > kContext ? prefix - kContext : 0;
  while (left_start > 0 && IsContinuationByte(before[left_start])) --left_start;
  // With a prefix of 45 one-byte characters the cut would fall at 5 and spare only 5, so the whole
  // prefix is shown; with 60 it falls at 20 and stays.
  if (Characters(before.substr(0, left_start)) <= kLeastCut) left_start = 0;
  const std::string_view tail = before.substr(before.size() - suffix);
  std::size_t right_end = std::min(suffix, kContext);
  while (right_end < tail.size() && IsContinuationByte(tail[right_end])) ++right_end;
  if (Characters(tail.substr(right_end)) <= kLeastCut) right_end = tail.size();
  std::string left = (left_start > 0 ? "..." : "") +
                     Printable(before.substr(left_start, prefix - left_start));
  std::string right = Printable(tail.substr(0, right_end)) + (right_end < tail.size() ? "..." : "");
  auto changed = [&](std::string_view line) {
    std::string_view part = line.substr(prefix, line.size() - prefix - suffix);
    std::string shown = Printable(part.substr(0, kMaxChanged));
    if (part.size() > kMaxChanged) shown += "...";
    // The reverse-video codes go on after Printable, which would otherwise turn their escape bytes
    // into visible text.
    return mark ? "\033[7m" + shown + "\033[0m" : shown;
  };
  return {left + changed(before) + right, left + changed(after) + right};
}

// Prompter ---------------------------------------------------------------

void Prompter::Write(std::string_view text) { WriteAll(out_fd_, text); }

// `accepted` must hold lower-case letters, since the answer is lowered before the search. Only the
// first non-blank character counts, so " Yes" answers y; a blank line or another letter brings
// `again` and a new read.
char Prompter::Ask(std::string_view question, std::string_view accepted, std::string_view again) {
  Open();
  Write(question);
  std::string line;
  for (;;) {
    if (!ReadLine(&line)) {
      Write("\n");
      return 0;
    }
    auto first = std::find_if(line.begin(), line.end(),
                              [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
    if (first != line.end()) {
      char answer = static_cast<char>(std::tolower(static_cast<unsigned char>(*first)));
      if (accepted.find(answer) != std::string_view::npos) return answer;
    }
    Write(again);
  }
}

// CliWindow --------------------------------------------------------------

CliWindow::CliWindow(RunState& state, const Options& options, ReadOnlyMode read_only,
                     std::vector<std::string> pairs, bool progress)
    : state_(state),
      options_(options),
      read_only_(read_only),
      pairs_(std::move(pairs)),
      progress_(progress) {}

void CliWindow::SetLabelText(RunLabel label, std::string_view text) {
  // Only the file in hand is shown, on the progress line; what a run did is
  // reported from its events and summary.
  if (label == RunLabel::LFileName && text != file_path_) {
    file_path_.assign(text);
    ++files_started_;
  }
}

void CliWindow::ShowCounter(RunLabel, std::int32_t) {}

void CliWindow::FileDone(const FileEvent& event) {
  if (options_.json) {
    PrintLine(FileJson(event));
  } else if (options_.verbosity == Verbosity::kVerbose) {
    PrintLine(FileLine(event, options_.simulate));
  }
}

void CliWindow::DirectoryNotListed(const std::string& path, int code) {
  ClearProgress();
  std::fflush(stdout);
  WriteAll(STDERR_FILENO, "kav-cli: " + Printable(path) + ": cannot list directory: " +
                              Sentence(IoErrorText(code)) + "\n");
}

void CliWindow::FileNotTaken(const NamedFileNotTaken& file) {
  ClearProgress();
  std::fflush(stdout);
  WriteAll(STDERR_FILENO, "kav-cli: " + Printable(file.path) + ": " + NotTakenText(file) + ", passed over\n");
}

void CliWindow::FinishRun() { ClearProgress(); }

// The flag is kept apart from the text, so an empty message still counts as shown.
void CliWindow::ShowMessage(std::string_view text) {
  message_shown_ = true;
  message_ = std::string(text);
}

void CliWindow::ProcessOneMessage() {
  // stop_forwarded_ keeps the interrupt from being passed on again at later calls. Without an
  // attached control the stop flag is set directly in the run's state.
  if (!stop_forwarded_ && InterruptRequested()) {
    stop_forwarded_ = true;
    if (control_) control_->StopClick();
    else state_.StopRequested = true;
  }
  if (!progress_) return;
  timespec now;
  clock_gettime(kProgressClock, &now);
  if (!Later(now, next_draw_)) return;
  DrawProgress();
  // Counted from now, not from the time missed, so a long pause brings no burst of redraws. At
  // 900,000,000 ns the sum is 1,100,000,000, which is carried into the next second and leaves
  // 100,000,000.
  next_draw_ = now;
  next_draw_.tv_nsec += kProgressIntervalNs;
  if (next_draw_.tv_nsec >= 1'000'000'000) {
    next_draw_.tv_nsec -= 1'000'000'000;
    ++next_draw_.tv_sec;
  }
}

void CliWindow::DrawProgress() {
  std::size_t width = TerminalColumns(STDERR_FILENO);
  // Without a known width 80 is assumed; a zero would make width - 1 below wrap round to a huge
  // value.
  if (width == 0) width = 80;
  std::string text = Plural(files_started_, "file") + "  found " +
                     std::to_string(std::max<std::int64_t>(state_.TotalFound, 0)) +
                     (options_.simulate ? "  would replace " : "  replaced ") +
                     std::to_string(std::max<std::int64_t>(state_.TotalReplaced, 0)) + "  " +
                     Printable(file_path_);
  // One column short of the width, so the terminal never wraps the line.
  WriteAll(STDERR_FILENO, "\r" + FitColumns(text, width - 1) + "\033[K");
  progress_drawn_ = true;
}

void CliWindow::ClearProgress() {
  // With nothing drawn no escape codes are sent, so callers may clear at will and redirected
  // errors stay free of them.
  if (!progress_drawn_) return;
  WriteAll(STDERR_FILENO, "\r\033[K");
  progress_drawn_ = false;
}

void CliWindow::PrintLine(const std::string& line) {
  ClearProgress();
  // Whole, NUL bytes included.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // With a progress line in use the text must leave the buffer now, or the next redraw would
  // overtake it.
  if (progress_) std::fflush(stdout);
}

void CliWindow::PrintText(std::string_view text) {
  ClearProgress();
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (progress_) std::fflush(stdout);
}

ModalResult CliWindow::ConfirmReplacement(std::string_view path, std::int32_t line_number,
                                          std::string_view line_before, std::string_view line_after) {
  // An interrupt that came while the line was read answers the question.
  if (InterruptRequested()) return mrAbort;
  ClearProgress();
  std::fflush(stdout);
  LineExcerpt shown = ExcerptOfChange(line_before, line_after, prompter_.OnTerminal());
  std::string question = Printable(path) + ":" + std::to_string(line_number) + "\n- " +
                         shown.before + "\n+ " + shown.after +
                         "\nReplace? [y]es, [n]o, [a]lways, [q]uit: ";
  char answer = prompter_.Ask(question, "ynaq", "Please answer y, n, a or q: ");
  switch (answer) {
    case 'y':
      return mrYes;
    case 'n':
      return mrNo;
    case 'a':
      return mrAll;
    default:  // q, the end of the input, or an interrupt
      return mrAbort;
  }
}

// Only kAsk puts a question; the other modes answer at once from the setting. An answer other than
// yes is reported in JSON or verbose output, and only mrNo adds to the skipped count, so an abort
// is not counted.
ModalResult CliWindow::AskYesNoAbort(std::string_view, std::string_view line1, std::string_view line2,
                                     std::string_view) {
  ModalResult answer = mrNo;
  switch (read_only_) {
    case ReadOnlyMode::kProcess:
      answer = mrYes;
      break;
    case ReadOnlyMode::kSkip:
    case ReadOnlyMode::kDefault:
      answer = mrNo;
      break;
    case ReadOnlyMode::kAbort:
      answer = mrAbort;
      break;
    case ReadOnlyMode::kAsk: {
      ClearProgress();
      std::fflush(stdout);
      std::string question = Printable(line1) + "\n" + std::string(line2) +
                             "\nProcess it? [y]es, [n]o, [a]bort: ";
      // A pending interrupt gives 0 without a prompt; that 0, like the one Ask gives at the end of
      // input, becomes mrAbort.
      char c = InterruptRequested() ? 0 : prompter_.Ask(question, "yna", "Please answer y, n or a: ");
      answer = c == 'y' ? mrYes : c == 'n' ? mrNo : mrAbort;
      break;
    }
  }
  if (answer == mrNo) ++read_only_skipped_;
  if (answer != mrYes) {
    if (options_.json) {
      PrintLine(SkippedJson(line1, "read-only"));
    } else if (options_.verbosity == Verbosity::kVerbose) {
      PrintLine(Printable(line1) + (answer == mrNo ? ": read-only, skipped" : ": read-only, stopping"));
    }
  }
  return answer;
}

}  // namespace kav::cli
