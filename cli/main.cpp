// kav-cli: one run of the search-and-replace engine, set up from the
// command line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "cli/cli_window.h"
#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/terminal.h"
#include "cli/run_report_text.h"
#include "cli/undo.h"
#include "engine/errors.h"
#include "engine/pair_list.h"
#include "engine/pairs_file.h"
#include "engine/run_control.h"
#include "engine/journal/run_journal.h"
#include "engine/run_state.h"
#include "engine/unified_diff.h"
#include "platform/env.h"

namespace {

using namespace kav;
using namespace kav::cli;

enum ExitStatus { kExitDone = 0, kExitFailure = 1, kExitUsage = 2, kExitStopped = 3 };

void PrintError(const std::string& text) { std::fprintf(stderr, "kav-cli: %s\n", text.c_str()); }

int UsageError(const std::string& text) {
  PrintError(text);
  std::fprintf(stderr, "%s\nTry 'kav-cli --help' for more information.\n", UsageLine().c_str());
  return kExitUsage;
}

// Standard input whole, for "-p -"; throws EFOpenError.
std::string ReadStandardInput() {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFOpenError("-");
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// The bytes of a pairs file ("-": standard input); throws EFOpenError, or
// KavError for a file that is not text.
std::string ReadPairs(const std::string& name) {
  bool nul = false;
  std::string bytes = name == "-" ? ReadStandardInput()
                                  : ReadPairsFile(*Env::Default(), name, std::string::npos, &nul);
  // The pair editor's text ends at a NUL; every pair after it would be lost
  // without a word.
  if (nul || bytes.find('\0') != std::string::npos) {
    throw KavError("the pairs file " + (name == "-" ? std::string("on standard input") : name) +
                   " holds a NUL byte; pairs files are plain text");
  }
  return bytes;
}

bool DiffInColor(ColorMode mode) {
  if (mode != ColorMode::kAuto) return mode == ColorMode::kAlways;
  // The NO_COLOR convention: set and not empty means no colour.
  const char* no_color = std::getenv("NO_COLOR");
  return isatty(STDOUT_FILENO) && !(no_color && *no_color);
}

// A path of the run relative to its DIRECTORY, which the walker made
// absolute from the current directory.
std::string RelativePath(const std::string& directory, const std::string& path) {
  std::string top = directory;
  std::string current;
  if (!top.starts_with('/') && Env::Default()->GetCurrentDirectory(&current) == kIoOk) {
    if (!current.ends_with('/')) current += '/';
    top = current + top;
  }
  if (top.ends_with('/')) top.pop_back();
  top += '/';
  return path.starts_with(top) ? path.substr(top.size()) : path;
}

int Run(Options options) {
  // A preview is a simulation.
  if (options.diff) options.simulate = true;
  std::vector<std::string> lines;
  for (const std::string& name : options.pair_files) {
    std::vector<std::string> file_lines = PairList::SplitLines(PairsTextFromFile(ReadPairs(name)));
    lines.insert(lines.end(), file_lines.begin(), file_lines.end());
  }
  lines.insert(lines.end(), options.pair_args.begin(), options.pair_args.end());

  ReadOnlyMode read_only = options.read_only;
  if (read_only == ReadOnlyMode::kDefault)
    read_only = IsTerminal(0) ? ReadOnlyMode::kAsk : ReadOnlyMode::kSkip;
  bool progress = options.verbosity != Verbosity::kQuiet && IsTerminal(2);

  InstallInterruptHandlers();
  RunState state;
  state.SkipBinary = !options.binary;
  state.AcceptFileTarget = true;
  // Options and pairs are fixed for the run, so the next files may be read
  // while one is handled.
  state.ReadAhead = true;
  CliWindow window(state, options, read_only, BuildPairText(lines), progress);
  RemoveOnKillEnv env(Env::Default());
  RunControl control(state, window, env);
  window.Attach(&control);
  if (!options.no_undo) control.SetJournalDirectory(JournalDirectory());
  if (options.diff) {
    const DiffColors colors{DiffInColor(options.color)};
    // The colours by value: the preview is called long after this block.
    control.Files().SetPreview([&, colors](const std::string& path, std::string_view before,
                                           std::string_view after) {
      std::string diff = UnifiedDiff(RelativePath(options.directory, path), before, after, colors);
      if (diff.empty()) return;
      if (options.json) {
        // The JSON lines stay JSON: the diff goes to standard error.
        std::fflush(stdout);
        std::fwrite(diff.data(), 1, diff.size(), stderr);
        return;
      }
      diff.pop_back();  // the line end PrintLine adds
      window.PrintLine(diff);
    });
  }

  try {
    control.StartButtonClick();
  } catch (const KavError&) {
    // In the run's summary, reported below.
  } catch (const std::bad_alloc&) {
  }
  window.FinishRun();

  if (window.MessageShown()) return UsageError(window.Message());

  const RunSummary& summary = control.Summary();
  if (options.json) {
    window.PrintLine(SummaryJson(summary));
  } else if (options.diff) {
    // The diff alone on standard output, so that it can go straight to patch.
    std::fprintf(stderr, "%s\n", SummaryLine(summary).c_str());
  } else {
    window.PrintLine(SummaryLine(summary));
  }
  bool output_lost = std::fflush(stdout) != 0;
  if (summary.failed) {
    PrintError(FailureText(summary.failure));
    return kExitFailure;
  }
  if (summary.status == RunStatus::kStopped) return kExitStopped;
  if (output_lost) {
    PrintError("cannot write to standard output");
    return kExitFailure;
  }
  // The directories were named as they came up; the run is not a success.
  if (!summary.unlisted.empty()) return kExitFailure;
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: no message may land in one.
  OpenStandardStreams();
  std::vector<std::string> args = ProgramArguments(argc, argv);
  ParseResult parsed = ParseOptions(args);
  if (!parsed.ok()) return UsageError(parsed.error);
  const Options& options = parsed.options;
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return kExitDone;
  }
  if (options.version) {
    std::printf("kav-cli %s\n", std::string(kVersion).c_str());
    return kExitDone;
  }
  try {
    if (options.undo || options.runs || options.forget) return JournalCommand(options);
    return Run(options);
  } catch (const KavError& e) {
    PrintError(WithPeriod(e.what()));
    return kExitFailure;
  } catch (const std::exception& e) {
    // Nothing unforeseen ends the program without a word.
    PrintError(WithPeriod(e.what()));
    return kExitFailure;
  } catch (...) {
    PrintError("unexpected failure.");
    return kExitFailure;
  }
}
