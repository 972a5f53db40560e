// kav-cli: one run of the search-and-replace engine, set up from the
// command line.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cli/all_or_nothing.h"
#include "cli/cli_window.h"
#include "cli/file_selection.h"
#include "cli/glob.h"
#include "cli/interrupt.h"
#include "cli/options.h"
#include "regex/regex_pairs.h"
#include "cli/run_report_text.h"
#include "cli/terminal.h"
#include "cli/undo.h"
#include "engine/errors.h"
#include "engine/journal/journal_files.h"
#include "engine/journal/run_journal.h"
#include "engine/run/pair_list.h"
#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "engine/text/pairs_file.h"
#include "engine/text/unified_diff.h"
#include "engine/text/utf8.h"
#include "platform/env.h"
#include "platform/resolved_path.h"
#ifdef _WIN32
#include "platform/win32_path.h"
#endif

namespace {

using namespace kav;
using namespace kav::cli;
namespace fs = std::filesystem;

enum ExitStatus { kExitDone = 0, kExitFailure = 1, kExitUsage = 2, kExitStopped = 3, kExitNotAllPutBack = 4 };

void PrintError(const std::string& text) { std::fprintf(stderr, "kav-cli: %s\n", text.c_str()); }

int UsageError(const std::string& text) {
  PrintError(text);
  std::fprintf(stderr, "%s\nTry 'kav-cli --help' for more information.\n", UsageLine().c_str());
  return kExitUsage;
}

// A usage error found after the command line was read: exit status 2, the
// text on standard error, nothing on standard output.
struct UsageFault {
  std::string text;
  bool names_program = false;  // the text begins with "kav-cli" already
};

// Standard input whole, for "-p -" (`what` is "the pairs") and
// "--files-from -".
std::string ReadStandardInput(const std::string& what) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw UsageFault{"cannot read " + what + " from standard input: " + std::string(std::strerror(errno))};
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// `what`: "the pairs file", ...
std::string ReadFileBytes(const std::string& name, const std::string& what) {
  errno = 0;
#ifdef _WIN32
  std::FILE* file = _wfopen(WideFromUtf8(name).c_str(), L"rb");
#else
  std::FILE* file = std::fopen(name.c_str(), "rb");
#endif
  auto fault = [&] {
    return UsageFault{Printable(name) + ": cannot open " + what + ": " +
                      std::string(errno != 0 ? std::strerror(errno) : "read error")};
  };
  if (!file) throw fault();
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    bytes.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  const bool failed = std::ferror(file) != 0;
  const int err = errno;
  std::fclose(file);
  if (failed) {
    errno = err;
    throw fault();
  }
  return bytes;
}

// The bytes of a pairs file ("-": standard input); a file that is not text
// is refused (KavError).
std::string ReadPairs(const std::string& name) {
  std::string bytes;
  bool nul = false;
  if (name == "-") {
    bytes = ReadStandardInput("the pairs");
    nul = bytes.find('\0') != std::string::npos;
  } else if (IoCode code = ReadPairsFile(*Env::Default(), name, std::string::npos, &bytes, &nul)) {
    throw UsageFault{Printable(name) + ": cannot open the pairs file: " + SystemErrorText(code)};
  }
  // The pair editor's text ends at a NUL; every pair after it would be lost
  // without a word.
  if (nul) {
    throw KavError("the pairs file " + (name == "-" ? std::string("on standard input") : name) +
                   " holds a NUL byte; pairs files are plain text");
  }
  return bytes;
}

// One text of the pair list and where it was given.
struct PairLine {
  std::string text;
  std::string file;  // "": an argument
  std::size_t line = 0;
};

std::string Origin(const PairLine& line) {
  if (line.file.empty()) return "given as an argument";
  return "line " + std::to_string(line.line) + " of the pairs file " +
         (line.file == "-" ? std::string("on standard input") : Printable(line.file));
}

// The pairs files, then the arguments. The texts must pair up and no search
// text may be empty; the files are read by the window's rule (a trailing
// line break adds no line, so a file ending in a blank line has an empty
// last text).
std::vector<std::string> PairLines(const Options& options) {
  std::vector<PairLine> all;
  for (const std::string& name : options.pair_files) {
    std::vector<std::string> lines = PairList::SplitLines(PairsTextFromFile(ReadPairs(name)));
    for (std::size_t k = 0; k < lines.size(); ++k) all.push_back({std::move(lines[k]), name, k + 1});
  }
  for (const std::string& text : options.pair_args) all.push_back({text, {}, 0});
  if (all.empty()) throw UsageFault{"no pairs: give SEARCH REPLACE texts or a pairs file (-p)"};
  if (all.size() % 2 != 0) {
    const PairLine& last = all.back();
    if (last.text.empty() && !last.file.empty()) {
      throw UsageFault{"the pairs file " + Printable(last.file) + " ends with a blank line (line " +
                       std::to_string(last.line) +
                       "), read as a search text without replacement; an empty last replacement "
                       "is written as two line breaks at the end"};
    }
    throw UsageFault{"an odd number of texts (" + std::to_string(all.size()) + "): the search text '" +
                     ShownInMessage(Printable(last.text)) + "' (" + Origin(last) + ") has no replacement"};
  }
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (k % 2 == 0 && all[k].text.empty()) {
      throw UsageFault{"the search text of pair " + std::to_string(k / 2 + 1) + " (" + Origin(all[k]) +
                       ") is empty"};
    }
    lines.push_back(std::move(all[k].text));
  }
  return lines;
}

// The files --files-from names: one a line (a CR before the line break is
// dropped), or each ended by a NUL byte with -0. Empty names are passed over.
std::vector<std::string> NamedFiles(const Options& options) {
  const std::string& name = options.files_from;
  const std::string bytes =
      name == "-" ? ReadStandardInput("the files") : ReadFileBytes(name, "the list of files");
  const bool nul = options.null_separated;
  if (!nul && bytes.find('\0') != std::string::npos) {
    throw UsageFault{"the list of files " + (name == "-" ? std::string("on standard input") : Printable(name)) +
                     " holds a NUL byte; -0 reads names that end at one"};
  }
  std::vector<std::string> files;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find(nul ? '\0' : '\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string file = bytes.substr(start, end - start);
    if (!nul && file.ends_with('\r')) file.pop_back();
    if (!file.empty()) files.push_back(std::move(file));
    start = end + 1;
  }
  return files;
}

// Paths are bytes here, UTF-8 on Windows.
fs::path PathOf(const std::string& text) {
#ifdef _WIN32
  return fs::path(WideFromUtf8(text));
#else
  return fs::path(text);
#endif
}

std::string TextOf(const fs::path& path) {
#ifdef _WIN32
  return Utf8FromWide(path.generic_wstring());
#else
  return path.generic_string();
#endif
}

std::string WithSeparator(std::string folder) {
  if (folder.empty() || !IsPathSeparator(folder.back())) folder += kPathSeparator;
  return folder;
}

// The current folder without links, ending in a separator; "" when unknown.
std::string CurrentFolder() {
  std::error_code ec;
  const fs::path current = fs::current_path(ec);
  return ec ? std::string() : WithSeparator(ResolvedPath(TextOf(current)));
}

// A path without links as it is shown: relative to `current` (the current
// folder) when it lies below it.
std::string Shown(const std::string& path, const std::string& current) {
  return !current.empty() && path.starts_with(current) ? path.substr(current.size()) : path;
}

// The named files where they are: each as its folder with every link
// resolved, and its name (never followed), so that the journal's records lie
// below the run's folder and undo reaches each file through real folders.
// *top is the deepest folder that holds them all ("." when none could be
// placed). A folder that cannot be resolved is left as named: opening it
// fails, and the file is reported.
std::vector<std::string> Placed(const std::vector<std::string>& named, std::string* top) {
  const std::string current = CurrentFolder();
  std::vector<std::string> files;
  std::string common;
  for (const std::string& path : named) {
    const std::string parent = SplitPath(path);
    const std::string folder = WithSeparator(ResolvedPath(parent.empty() ? "." : parent));
    if (!IsAbsolutePath(folder)) {
      files.push_back(path);
      continue;
    }
    const std::string name = path.substr(parent.size());
    files.push_back(Shown(folder + name, current));
    if (common.empty()) {
      common = folder;
    } else {
      const auto end = std::mismatch(common.begin(), common.end(), folder.begin(), folder.end()).first;
      common = SplitPath(std::string(common.begin(), end));
    }
  }
  if (common.size() > RootLength(common)) common.pop_back();
  *top = common.empty() ? "." : common;
  return files;
}

// Whether PATH can be walked (or read, a file); the system's reason when not,
// or its word for what PATH is.
std::string PathFault(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(PathOf(path), ec);
  if (ec) return ec.message();
  const char* what = nullptr;
  switch (status.type()) {
    case fs::file_type::regular: return {};
    case fs::file_type::directory: break;
    case fs::file_type::fifo: what = "a FIFO"; break;
    case fs::file_type::socket: what = "a socket"; break;
    case fs::file_type::character: what = "a character device"; break;
    case fs::file_type::block: what = "a block device"; break;
    default: return std::make_error_code(std::errc::not_a_directory).message();
  }
  if (what) return std::string(what) + ", not a folder or a regular file";
  fs::directory_iterator listing(PathOf(path), ec);
  return ec ? ec.message() : std::string();
}

// A file PATH followed by a text that names an existing file too is the
// shell's expansion of a glob (kav-cli *.txt old new), never pairs.
void OnePath(const Options& options) {
  std::error_code ec;
  if (options.pair_args.empty() || !fs::is_regular_file(PathOf(options.directory), ec)) return;
  const std::string& text = options.pair_args.front();
  const fs::file_status other = fs::status(PathOf(text), ec);
  if (ec || !fs::exists(other)) return;
  throw UsageFault{"kav-cli takes one PATH; '" + Printable(text) + "' is " +
                       (fs::is_directory(other) ? "a folder" : "a file") +
                       " too: for several files use a folder with -g, or --files-from",
                   true};
}

bool DiffInColor(ColorMode mode) {
  if (mode != ColorMode::kAuto) return mode == ColorMode::kAlways;
  // The NO_COLOR convention: set and not empty means no colour.
  const char* no_color = std::getenv("NO_COLOR");
  return isatty(STDOUT_FILENO) && !(no_color && *no_color);
}

// A path of the run as the diff names it: relative to the current
// directory, so that patch -p1 applies it from there. A path that lies
// outside it is named as patch can still take it: a file given as PATH by
// its name (apply in its directory), a file of the tree relative to PATH
// (apply in PATH).
std::string DiffPath(const std::string& path, const std::string& start, bool start_is_file) {
  fs::path p = PathOf(path);
  std::error_code ec;
  if (p.is_absolute()) {
    const fs::path current = fs::current_path(ec);
    if (!ec) p = p.lexically_relative(current);
  }
  const std::string relative = TextOf(p.lexically_normal());
  if (!relative.empty() && relative != ".." && !relative.starts_with("../")) return relative;
  if (start_is_file) return TextOf(PathOf(path).filename());
  std::string top = start;
  if (top.size() > 1 && IsPathSeparator(top.back())) top.pop_back();
  return path.size() > top.size() ? TextOf(PathOf(path.substr(top.size() + 1)).lexically_normal()) : path;
}

// What the command line names, read and checked before any file is
// touched.
struct RunPlan {
  std::vector<std::string> pairs;        // search, replacement, ...
  std::unique_ptr<RegexPairs> patterns;  // with -E
  std::vector<std::string> named;        // with --files-from, placed
  bool listed = false;                   // --files-from
};

// Reads the pairs, checks the globs and PATH (or reads and places the named
// files, *options then holding their folder). A usage fault raises
// UsageFault.
RunPlan SetUpRun(Options* options) {
  RunPlan plan;
  plan.listed = !options->files_from.empty();
  // Without a terminal the answers to -Q come from standard input, which
  // must not be what the pairs or the files are read from.
  const bool input_taken = options->files_from == "-" ||
                           std::find(options->pair_files.begin(), options->pair_files.end(), "-") !=
                               options->pair_files.end();
  if (options->confirm && input_taken && Prompter().AnswersFromStandardInput()) {
    throw UsageFault{"-Q reads its answers from standard input when there is no terminal, and standard input "
                     "holds the " + std::string(options->files_from == "-" ? "files" : "pairs")};
  }
  plan.pairs = PairLines(*options);
  if (options->regex) {
    std::string fault;
    plan.patterns = RegexPairs::Compile(plan.pairs, options->case_sensitive, &fault);
    if (!plan.patterns) throw UsageFault{fault};
  }
  for (const std::string& glob : options->globs) {
    if (std::string fault = GlobFault(glob); !fault.empty())
      throw UsageFault{"error parsing glob '" + ShownInMessage(Printable(glob)) + "': " + fault};
  }
  if (plan.listed) {
    plan.named = Placed(NamedFiles(*options), &options->directory);
    return plan;
  }
  if (std::string fault = PathFault(options->directory); !fault.empty())
    throw UsageFault{Printable(options->directory) + ": " + fault};
  OnePath(*options);
  // PATH itself is followed when it is a link, as the user named it
  // (links met in the walk never are); a file is handled through its own
  // directory, so a link to one is taken where it leads.
  std::error_code ec;
  const fs::path path = PathOf(options->directory);
  // It is shown as it was typed: from the root, or from here when it can be.
  if (fs::is_symlink(fs::symlink_status(path, ec)) && fs::is_regular_file(fs::status(path, ec))) {
    const std::string target = ResolvedPath(options->directory);
    options->directory = IsAbsolutePath(options->directory) ? target : Shown(target, CurrentFolder());
  }
  return plan;
}

// Prints the run's summary and what else it has to say; the exit status.
// An all-or-nothing run that did not end whole is put back first.
int ReportAndExitStatus(const Options& options, CliWindow& window, RunControl& control, FileSelection& selection,
                        Env& env, const std::string& journal, bool all_or_nothing, bool start_is_file) {
  const RunSummary& summary = control.Summary();
  const SummaryExtras extras{window.ReadOnlySkipped()};
  if (options.json) {
    window.PrintLine(SummaryJson(summary, extras));
  } else if (options.diff) {
    // The diff alone on standard output, so that it can go straight to patch.
    std::fprintf(stderr, "%s\n", SummaryLine(summary, extras).c_str());
  } else {
    window.PrintLine(SummaryLine(summary, extras));
  }
  // A glob that took nothing is likely mistyped; a stopped run proves nothing.
  if (summary.status == RunStatus::kDone && !start_is_file && summary.unlisted.empty()) {
    for (const std::string& glob : selection.GlobsThatMatchedNothing())
      PrintError("the glob '" + ShownInMessage(Printable(glob)) + "' matched no file");
  }
  bool output_lost = std::fflush(stdout) != 0;
  int status = kExitDone;
  if (summary.failed) {
    PrintError(FailureText(summary.failure));
    status = kExitFailure;
  } else if (summary.status == RunStatus::kStopped) {
    status = kExitStopped;
  } else if (!summary.unlisted.empty() || !summary.not_taken.empty()) {
    // The directories and files were named as they came up; the run is not
    // a success.
    status = kExitFailure;
  }
  if (all_or_nothing) {
    // Every commit is done by now: the run's journal is closed.
    if (status == kExitDone) {
      RunEndedWhole(env, journal, control.LastRunId());
    } else if (!RollBackRun(env, journal, control.LastRunId(), options.json, window)) {
      status = kExitNotAllPutBack;
    }
    output_lost = std::fflush(stdout) != 0 || output_lost;
  }
  if (status == kExitDone && output_lost) {
    PrintError("cannot write to standard output");
    return kExitFailure;
  }
  return status;
}

int Run(Options options) {
  // A preview is a simulation.
  if (options.diff) options.simulate = true;
  RunPlan plan;
  try {
    plan = SetUpRun(&options);
  } catch (const UsageFault& fault) {
    if (fault.names_program) {
      std::fprintf(stderr, "%s\n", fault.text.c_str());
    } else {
      PrintError(fault.text);
    }
    return kExitUsage;
  }

  ReadOnlyMode read_only = options.read_only;
  if (read_only == ReadOnlyMode::kDefault)
    read_only = IsTerminal(0) ? ReadOnlyMode::kAsk : ReadOnlyMode::kSkip;
  bool progress = options.verbosity != Verbosity::kQuiet && IsTerminal(2);

  InstallInterruptHandlers();
  RunState state;
  state.SkipBinary = !options.binary;
  state.AcceptFileTarget = true;
  state.PathsAsTyped = true;
  state.WordCharacters = WordRule::kUnicode;
  state.Patterns = plan.patterns.get();
  FileSelection selection(options.globs, !options.no_ignore, options.hidden, options.directory);
  // Named files are taken whatever the globs and ignore files say, as a
  // file PATH is.
  state.Selection = plan.listed ? nullptr : &selection;
  state.NamedFiles = plan.listed ? &plan.named : nullptr;
  // Options and pairs are fixed for the run, so the next files may be read
  // while one is handled.
  state.ReadAhead = true;
  CliWindow window(state, options, read_only, std::move(plan.pairs), progress);
  RemoveOnKillEnv env(Env::Default());
  RunControl control(state, window, env);
  window.Attach(&control);
  const std::string journal = options.no_undo ? std::string() : JournalDirectory();
  control.SetJournalDirectory(journal);
  if (!journal.empty() && !options.simulate) {
    // Every file would fail to be kept for undo: refused at once, with the
    // reason --undo gives.
    std::shared_ptr<Directory> kept;
    std::string refusal;
    if (OpenJournal(env, journal, /*make=*/false, &kept, &refusal) == kIoAccessDenied && !refusal.empty()) {
      PrintError(Printable(refusal) + "; --no-undo runs without it.");
      return kExitFailure;
    }
  }
  // A simulation changes nothing, so has nothing to put back.
  const bool all_or_nothing = options.all_or_nothing && !options.simulate;
  if (all_or_nothing && journal.empty()) {
    PrintError("--all-or-nothing needs a journal to put files back from, and there is no state directory.");
    return kExitUsage;
  }
  control.SetAllOrNothing(all_or_nothing);
  std::error_code ec;
  // Named files are named by their names in a diff, as a file PATH is.
  const bool start_is_file = plan.listed || fs::is_regular_file(PathOf(options.directory), ec);
  if (options.diff) {
    const DiffColors colors{DiffInColor(options.color)};
    // The colours by value: the preview is called long after this block.
    control.Files().SetPreview([&, colors, start_is_file](const std::string& path, DiffText& before,
                                                           DiffText& after) {
      const std::string name = DiffPath(path, options.directory, start_is_file);
      if (options.json) {
        // The JSON lines stay JSON: the diff goes to standard error.
        std::fflush(stdout);
        StreamUnifiedDiff(name, before, after, colors,
                          [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stderr); });
        return;
      }
      // Written as it is made: a diff may be larger than memory.
      StreamUnifiedDiff(name, before, after, colors, [&](std::string_view piece) { window.PrintText(piece); });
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
  return ReportAndExitStatus(options, window, control, selection, env, journal, all_or_nothing, start_is_file);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: no message may land in one.
  OpenStandardStreams();
  std::vector<std::string> args = ProgramArguments(argc, argv);
  ParseResult parsed = ParseOptions(args);
  if (!parsed.ok()) {
    // A glob the shell expanded is told as such, before what it made of the
    // texts (they may not pair up).
    try {
      OnePath(parsed.options);
    } catch (const UsageFault& fault) {
      std::fprintf(stderr, "%s\n", fault.text.c_str());
      return kExitUsage;
    }
    return UsageError(parsed.error);
  }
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
    NameUnfinishedRuns(JournalDirectory());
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
