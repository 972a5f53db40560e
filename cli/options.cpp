#include "cli/options.h"

#include <optional>

#include "engine/run_state.h"
#include "engine/utf8.h"

namespace kav::cli {

namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::optional<ReadOnlyMode> ReadOnlyModeOf(std::string_view text) {
  if (text == "ask") return ReadOnlyMode::kAsk;
  if (text == "process") return ReadOnlyMode::kProcess;
  if (text == "skip") return ReadOnlyMode::kSkip;
  if (text == "abort") return ReadOnlyMode::kAbort;
  return std::nullopt;
}

// The options that take a value, by their short and long names.
enum class Valued { kNone, kPairs, kWildcard, kReadOnly, kColor };

Valued ValuedOfShort(char c) {
  if (c == 'p') return Valued::kPairs;
  if (c == 'w') return Valued::kWildcard;
  return Valued::kNone;
}

Valued ValuedOfLong(std::string_view name) {
  if (name == "pairs") return Valued::kPairs;
  if (name == "wildcard") return Valued::kWildcard;
  if (name == "read-only") return Valued::kReadOnly;
  if (name == "color") return Valued::kColor;
  return Valued::kNone;
}

// Sets a flag option; false when there is no such flag.
bool SetFlag(Options& o, std::string_view long_name, char short_name) {
  auto is = [&](std::string_view l, char s) { return long_name == l || (short_name && short_name == s); };
  if (is("recurse", 'R')) o.recurse = true;
  else if (is("case-sensitive", 'c')) o.case_sensitive = true;
  else if (is("ignore-case", 'i')) o.case_sensitive = false;
  else if (is("whole-word", 'W')) o.whole_word = true;
  else if (is("simulate", 'n')) o.simulate = true;
  // Q as in query-replace: a letter grep, sed and rg give no meaning.
  else if (is("confirm", 'Q')) o.confirm = true;
  else if (long_name == "binary") o.binary = true;
  else if (is("quiet", 'q')) o.verbosity = Verbosity::kQuiet;
  else if (is("verbose", 'v')) o.verbosity = Verbosity::kVerbose;
  else if (is("help", 'h')) o.help = true;
  else if (long_name == "version") o.version = true;
  else if (long_name == "json") o.json = true;
  else if (long_name == "diff") o.diff = true;
  else if (long_name == "no-undo") o.no_undo = true;
  else if (long_name == "undo") o.undo = true;
  else if (long_name == "runs") o.runs = true;
  else if (long_name == "forget") o.forget = true;
  else return false;
  return true;
}

std::string SetValue(Options& o, Valued which, std::string_view shown_name, std::string value) {
  switch (which) {
    case Valued::kPairs:
      o.pair_files.push_back(std::move(value));
      return {};
    case Valued::kWildcard:
      // The engine would cut a longer one and match other names.
      if (CharacterCount(value) > kWildcardLength)
        return "the file name pattern " + Quoted(value) + " is longer than " +
               std::to_string(kWildcardLength) + " characters";
      if (value.find('/') != std::string::npos)
        return "the file name pattern " + Quoted(value) +
               " holds a '/'; it is matched against bare file names";
      o.wildcard = std::move(value);
      return {};
    case Valued::kReadOnly:
      if (auto mode = ReadOnlyModeOf(value)) {
        o.read_only = *mode;
        return {};
      }
      return "option " + std::string(shown_name) + " takes ask, process, skip or abort, not " +
             Quoted(value);
    case Valued::kColor:
      if (value == "auto") o.color = ColorMode::kAuto;
      else if (value == "always") o.color = ColorMode::kAlways;
      else if (value == "never") o.color = ColorMode::kNever;
      else return "option " + std::string(shown_name) + " takes auto, always or never, not " + Quoted(value);
      return {};
    case Valued::kNone:
      break;
  }
  return {};
}

std::string CheckPairText(std::string_view text) {
  if (text.find_first_of("\r\n") != std::string_view::npos)
    return "the text " + Quoted(text) + " holds a line break; search and replacement texts are single lines";
  return {};
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  std::vector<std::string> positional;
  bool options_ended = false;
  auto fail = [&](std::string message) {
    r.error = std::move(message);
    return r;
  };
  // A text meant as a pair is the likeliest unknown option once PATH has
  // been seen.
  auto unknown = [&](const std::string& shown) {
    std::string message = "unknown option " + Quoted(shown);
    if (!positional.empty()) message += " (a text beginning with '-' goes after '--')";
    return fail(message);
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {  // "-" included
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }

    if (arg[1] == '-') {
      std::string_view body = std::string_view(arg).substr(2);
      std::size_t eq = body.find('=');
      std::string_view name = body.substr(0, eq);
      Valued which = ValuedOfLong(name);
      std::string shown = "--" + std::string(name);
      if (name == "undo" && eq != std::string_view::npos) {
        // --undo alone is the last run; --undo=ID names one.
        o.undo = true;
        o.undo_id = std::string(body.substr(eq + 1));
        if (o.undo_id.empty()) return fail("option --undo= needs a run");
        continue;
      }
      if (which == Valued::kNone) {
        if (eq != std::string_view::npos) {
          if (SetFlag(o, name, 0)) return fail("option " + shown + " takes no value");
          return unknown(shown);
        }
        if (!SetFlag(o, name, 0)) return unknown(shown);
        continue;
      }
      std::string value;
      if (eq != std::string_view::npos) {
        value = std::string(body.substr(eq + 1));
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return fail("option " + shown + " needs a value");
      }
      if (std::string e = SetValue(o, which, shown, std::move(value)); !e.empty()) return fail(e);
      continue;
    }

    // One or more short options; one that takes a value takes the rest of
    // the argument, or the next argument.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      char c = arg[k];
      std::string shown = std::string("-") + c;
      Valued which = ValuedOfShort(c);
      if (which == Valued::kNone) {
        if (!SetFlag(o, {}, c)) return unknown(shown);
        continue;
      }
      std::string value;
      if (k + 1 < arg.size()) {
        value = arg.substr(k + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return fail("option " + shown + " needs a value");
      }
      if (std::string e = SetValue(o, which, shown, std::move(value)); !e.empty()) return fail(e);
      break;
    }
  }

  if (o.help || o.version) return r;
  if (int(o.undo) + int(o.runs) + int(o.forget) > 1) return fail("--undo, --runs and --forget go alone");
  if (o.undo || o.runs || o.forget) {
    if (!positional.empty()) return fail("--undo, --runs and --forget take no PATH");
    return r;
  }
  if (positional.empty()) return fail("missing PATH");
  o.directory = positional.front();
  if (o.directory.empty()) return fail("PATH is empty");
  o.pair_args.assign(positional.begin() + 1, positional.end());
  if (o.pair_args.size() % 2 != 0)
    return fail("the search text " + Quoted(o.pair_args.back()) + " has no replacement");
  for (const std::string& text : o.pair_args)
    if (std::string e = CheckPairText(text); !e.empty()) return fail(e);
  return r;
}

std::string UsageLine() { return "Usage: kav-cli [OPTIONS] PATH [SEARCH REPLACE]...\n"
         "   or: kav-cli --undo[=ID] | --runs | --forget"; }

std::string HelpText() {
  return UsageLine() + "\n"
         "Replaces each SEARCH text by its REPLACE text, pair after pair, in every file\n"
         "of the directory PATH whose name matches the pattern, or in the one file\n"
         "PATH. Files are rewritten in place through a temporary file; a file in which\n"
         "nothing is replaced is not touched.\n"
         "\n"
         "Options may stand anywhere before '--'; a SEARCH or REPLACE text that begins\n"
         "with '-' goes after '--'.\n"
         "  -p, --pairs FILE        read pairs from FILE, one text per line (search, then\n"
         "                          replacement); '-' reads standard input. They come\n"
         "                          before the pairs given as arguments\n"
         "  -w, --wildcard PATTERN  file name pattern, matched without regard to case\n"
         "                          ('*' any run, '?' one character; default *)\n"
         "  -R, --recurse           also all subdirectories\n"
         "  -i, --ignore-case       compare letters without regard to case\n"
         "  -c, --case-sensitive    compare letters with regard to case (the default)\n"
         "  -W, --whole-word        replace whole words only\n"
         "  -n, --simulate          count only, write nothing\n"
         "      --diff              simulate, and print what would change as a unified\n"
         "                          diff (apply it in PATH with patch -p1); the\n"
         "                          summary goes to standard error\n"
         "      --color=WHEN        colour the diff: auto (on a terminal, unless\n"
         "                          NO_COLOR is set), always or never\n"
         "      --no-undo           keep no journal of this run (it keeps the old text)\n"
         "  -Q, --confirm           ask before each replacement: y(es), n(o),\n"
         "                          a(lways), q(uit)\n"
         "      --binary            also files with a NUL byte in their first 8 KiB,\n"
         "                          which are otherwise skipped\n"
         "      --read-only=MODE    read-only files: ask, process, skip or abort\n"
         "                          (default: ask on a terminal, else skip)\n"
         "  -q, --quiet             no progress line\n"
         "  -v, --verbose           one line per file with its counts, once it is known\n"
         "                          whether the file was committed\n"
         "      --json              one JSON object per line: one per file, then the\n"
         "                          summary (see the README)\n"
         "  -h, --help              this text\n"
         "      --version           the version\n"
         "      --undo[=ID]         take back the last run, or run ID (see --runs)\n"
         "      --runs              list the runs kept for --undo\n"
         "      --forget            drop every kept run\n"
         "\n"
         "The last line of standard output is the summary, for example\n"
         "  Done: found 12, replaced 12 in 3 files\n"
         "After a failure it counts only the files committed, and says how many files\n"
         "with replacements were left unchanged.\n"
         "Exit status: 0 done, 1 a failure or a directory that could not be listed,\n"
         "2 bad usage, 3 stopped.\n";
}

std::string BuildPairText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace kav::cli
