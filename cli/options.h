// The command line of kav-cli: what it asks for.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kav::cli {

enum class ReadOnlyMode {
  kDefault,  // ask when standard input is a terminal, else skip
  kAsk,
  kProcess,
  kSkip,
  kAbort,
};

enum class Verbosity { kQuiet, kNormal, kVerbose };

enum class ColorMode { kAuto, kAlways, kNever };

// The command line's defaults are those of grep, sed and rg users: every
// file (but those of ignore files and dot files), binary files left alone,
// letters compared with regard to case.
struct Options {
  std::vector<std::string> pair_files;  // -p, in the order given; "-" is standard input
  std::vector<std::string> globs;       // -g, in the order given
  bool recurse = false;
  bool case_sensitive = true;
  bool whole_word = false;
  bool regex = false;  // -E: the search texts are regular expressions
  bool hidden = false;
  bool no_ignore = false;
  bool simulate = false;
  bool confirm = false;
  bool binary = false;  // also files with a NUL near their start
  ReadOnlyMode read_only = ReadOnlyMode::kDefault;
  Verbosity verbosity = Verbosity::kNormal;
  bool json = false;  // --json: one JSON object per line on standard output
  bool help = false;
  bool version = false;

  bool diff = false;  // simulate, and show each change as a unified diff
  ColorMode color = ColorMode::kAuto;
  bool no_undo = false;  // the run keeps no journal
  bool all_or_nothing = false;  // a run that does not finish puts back what it replaced
  // Journal commands, which take no DIRECTORY.
  bool undo = false;
  std::string undo_id;  // empty: the last run
  bool runs = false;
  bool forget = false;

  // --files-from: the files to take, one a line ("-": standard input), in
  // place of PATH; "" for none. -0: their names end at a NUL byte.
  std::string files_from;
  bool null_separated = false;

  // PATH: a directory, or one file; with --files-from the folder that holds
  // the named files, for the run's journal.
  std::string directory;
  std::vector<std::string> pair_args;  // search, replacement, search, ...
};

// The options, one row each: --help is made from them, the command line is
// read by them, and the manual page and the shell completions are checked
// against them.
enum class OptionValue {
  kNone,      // a flag
  kRequired,  // -x VALUE, -xVALUE, --long VALUE, --long=VALUE
  kOptional,  // --long or --long=VALUE only
};
struct OptionInfo {
  char short_name;             // 0: none
  std::string_view long_name;
  OptionValue value;
  std::string_view value_name;  // FILE, GLOB, ...
  std::string_view help;        // lines separated by '\n'
  // Puts the option into the options: `shown` is how it was written ("-p",
  // "--pairs"), `value` its value when it has one (null for --undo alone).
  // An error text, or "".
  std::string (*set)(Options& options, std::string_view shown, const std::string* value);
};
std::span<const OptionInfo> OptionTable();

struct ParseResult {
  Options options;  // on a fault, what was read up to it (PATH and texts that do not pair up included)
  std::string error;  // empty when the command line is usable
  bool ok() const { return error.empty(); }
};

// Options may stand anywhere before "--"; the arguments that are not
// options, and every argument after "--", are PATH and then the pairs.
// A search or replacement text that begins with '-' goes after "--".
ParseResult ParseOptions(const std::vector<std::string>& args);

inline constexpr std::string_view kVersion = KAV_VERSION;

std::string UsageLine();
std::string HelpText();

}  // namespace kav::cli
