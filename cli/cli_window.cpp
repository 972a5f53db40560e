#include "cli/cli_window.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "cli/interrupt.h"
#include "cli/terminal.h"
#include "engine/file_rewriter.h"
#include "engine/run_control.h"
#include "engine/run_state.h"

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
  std::size_t columns = 0, i = 0;
  for (; i < text.size(); ++i) {
    bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    if (!continuation) {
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

LineExcerpt ExcerptOfChange(std::string_view before, std::string_view after, bool mark) {
  std::size_t prefix = 0;
  std::size_t shorter = std::min(before.size(), after.size());
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;

  std::size_t left_start = prefix > kContext ? prefix - kContext : 0;
  std::string left = (left_start > 0 ? "..." : "") +
                     Printable(before.substr(left_start, prefix - left_start));
  std::string right = Printable(before.substr(before.size() - suffix, std::min(suffix, kContext))) +
                      (suffix > kContext ? "..." : "");
  auto changed = [&](std::string_view line) {
    std::string_view part = line.substr(prefix, line.size() - prefix - suffix);
    std::string shown = Printable(part.substr(0, kMaxChanged));
    if (part.size() > kMaxChanged) shown += "...";
    return mark ? "\033[7m" + shown + "\033[0m" : shown;
  };
  return {left + changed(before) + right, left + changed(after) + right};
}

// Prompter ---------------------------------------------------------------

void Prompter::Write(std::string_view text) { WriteAll(out_fd_, text); }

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
                     std::string pair_text, bool progress)
    : state_(state),
      options_(options),
      read_only_(read_only),
      pair_text_(std::move(pair_text)),
      progress_(progress) {}

void CliWindow::SetLabelText(RunLabel label, std::string_view text) {
  switch (label) {
    case RunLabel::LRunning:
      status_ = std::string(text);
      return;
    case RunLabel::LFileName:
      StartFile(text);
      return;
    case RunLabel::LTotalFound:
    case RunLabel::LTotalReplaced: {
      std::int64_t value = 0;
      std::from_chars(text.data(), text.data() + text.size(), value);
      (label == RunLabel::LTotalFound ? total_found_ : total_replaced_) = value;
      return;
    }
    case RunLabel::LNBFoundInFile:
    case RunLabel::LNbReplacedInFile:
      return;  // the per-file counts come from the run totals
  }
}

void CliWindow::ShowCounter(RunLabel label, std::int32_t value) {
  if (label == RunLabel::LTotalFound) total_found_ = value;
  else if (label == RunLabel::LTotalReplaced) total_replaced_ = value;
}

void CliWindow::StartFile(std::string_view path) {
  FlushFileLine(false);
  in_file_ = true;
  file_path_.assign(path);
  ++files_started_;
  file_found_base_ = state_.TotalFound;
  file_replaced_base_ = state_.TotalReplaced;
  file_changed_base_ = control_ ? control_->Files().FilesChanged() : 0;
}

void CliWindow::FlushFileLine(bool run_ended) {
  if (!in_file_) return;
  in_file_ = false;
  if (options_.verbosity != Verbosity::kVerbose) return;
  std::int64_t found = state_.TotalFound - file_found_base_;
  std::int64_t replaced = state_.TotalReplaced - file_replaced_base_;
  std::string line = Printable(file_path_) + ": found " + std::to_string(found) + ", replaced " +
                     std::to_string(replaced);
  bool changed = control_ && control_->Files().FilesChanged() > file_changed_base_;
  if (run_ended && replaced > 0 && !changed && !options_.simulate) line += " (left unchanged)";
  PrintLine(line);
}

void CliWindow::FinishRun() {
  FlushFileLine(true);
  ClearProgress();
}

std::string CliWindow::Summary(std::int64_t files_changed) const {
  return status_ + ": found " + std::to_string(std::max<std::int64_t>(total_found_, 0)) +
         ", replaced " + std::to_string(std::max<std::int64_t>(total_replaced_, 0)) + " in " +
         Plural(files_changed, "file");
}

void CliWindow::ShowMessage(std::string_view text) {
  message_shown_ = true;
  message_ = std::string(text);
}

void CliWindow::ProcessOneMessage() {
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
  next_draw_ = now;
  next_draw_.tv_nsec += kProgressIntervalNs;
  if (next_draw_.tv_nsec >= 1'000'000'000) {
    next_draw_.tv_nsec -= 1'000'000'000;
    ++next_draw_.tv_sec;
  }
}

void CliWindow::DrawProgress() {
  std::size_t width = TerminalColumns(STDERR_FILENO);
  if (width == 0) width = 80;
  std::string text = Plural(files_started_, "file") + "  found " +
                     std::to_string(std::max<std::int64_t>(state_.TotalFound, 0)) + "  replaced " +
                     std::to_string(std::max<std::int64_t>(state_.TotalReplaced, 0)) + "  " +
                     Printable(file_path_);
  // One column short of the width, so the terminal never wraps the line.
  WriteAll(STDERR_FILENO, "\r" + FitColumns(text, width - 1) + "\033[K");
  progress_drawn_ = true;
}

void CliWindow::ClearProgress() {
  if (!progress_drawn_) return;
  WriteAll(STDERR_FILENO, "\r\033[K");
  progress_drawn_ = false;
}

void CliWindow::PrintLine(const std::string& line) {
  ClearProgress();
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  if (progress_) std::fflush(stdout);
}

ModalResult CliWindow::ConfirmReplacement(std::string_view path, std::int32_t line_number,
                                          std::string_view line_before, std::string_view line_after) {
  // An interrupt that came while the line was read answers the question.
  if (InterruptRequested()) {
    state_.StopRequested = true;
    return mrAbort;
  }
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
      state_.ConfirmEach = false;
      return mrCancel;
    default:  // q, the end of the input, or an interrupt
      state_.StopRequested = true;
      return mrAbort;
  }
}

ModalResult CliWindow::AskYesNoAbort(std::string_view, std::string_view line1, std::string_view line2,
                                     std::string_view) {
  FlushFileLine(false);  // the file before this one is done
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
      char c = InterruptRequested() ? 0 : prompter_.Ask(question, "yna", "Please answer y, n or a: ");
      answer = c == 'y' ? mrYes : c == 'n' ? mrNo : mrAbort;
      break;
    }
  }
  if (options_.verbosity == Verbosity::kVerbose && answer != mrYes)
    PrintLine(Printable(line1) + (answer == mrNo ? ": read-only, skipped" : ": read-only, stopping"));
  return answer;
}

}  // namespace kav::cli
