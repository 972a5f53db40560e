// The command line of kav-cli: what it asks for, and how the pairs it names
// become the pair editor's text.
#pragma once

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

struct Options {
  std::vector<std::string> pair_files;  // -p, in the order given; "-" is standard input
  std::string wildcard = "*.TXT";
  bool recurse = false;
  bool case_sensitive = false;
  bool whole_word = false;
  bool simulate = false;
  bool confirm = false;
  ReadOnlyMode read_only = ReadOnlyMode::kDefault;
  Verbosity verbosity = Verbosity::kNormal;
  bool json = false;  // --json: one JSON object per line on standard output
  bool help = false;
  bool version = false;

  bool diff = false;  // simulate, and show each change as a unified diff
  ColorMode color = ColorMode::kAuto;
  bool no_undo = false;  // the run keeps no journal
  // Journal commands, which take no DIRECTORY.
  bool undo = false;
  std::string undo_id;  // empty: the last run
  bool runs = false;
  bool forget = false;

  std::string directory;
  std::vector<std::string> pair_args;  // search, replacement, search, ...
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is usable
  bool ok() const { return error.empty(); }
};

// Options come first; the first argument that is not an option (or
// everything after "--") is DIRECTORY, the rest are the pairs. Search texts
// may thus begin with '-'.
ParseResult ParseOptions(const std::vector<std::string>& args);

inline constexpr std::string_view kVersion = "1.0";
inline constexpr int kMaxWildcardLength = 32;

std::string UsageLine();
std::string HelpText();

// The lines of a pair editor text, cut by the editor's line count rule (a
// trailing line break adds no line).
std::vector<std::string> SplitPairLines(std::string_view text);

// The editor text that holds exactly `lines`: each line followed by a line
// break, so an empty last line (an empty last replacement) still counts.
std::string BuildPairText(const std::vector<std::string>& lines);

}  // namespace kav::cli
