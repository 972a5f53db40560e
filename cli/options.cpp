/*
 * Turns the program's arguments into an Options record, or into one error message, and writes the
 * help text. Both work from a single table: an entry holds an option's names, the kind of value it
 * takes, its help and the setter that stores it. ParseOptions makes one pass over the arguments,
 * calling setters and gathering the rest as positional texts, and then checks which options go
 * together before it splits the positionals into PATH and pairs. No file is opened here; what
 * depends on file contents is left to the caller. An empty error means success.
 */
#include "cli/options.h"

#include <optional>

#include "engine/journal/journal_format.h"
#include "engine/text/utf8.h"

namespace kav::cli {

namespace {

std::string Quoted(std::string_view text) { return "'" + ShownInMessage(text) + "'"; }

// The match is exact and case matters. ReadOnlyMode::kDefault has no word here, so it stays in the
// options when --read-only was not given, and the run then picks ask or skip by whether there is a
// terminal.
std::optional<ReadOnlyMode> ReadOnlyModeOf(std::string_view text) {
  if (text == "ask") return ReadOnlyMode::kAsk;
  if (text == "process") return ReadOnlyMode::kProcess;
  if (text == "skip") return ReadOnlyMode::kSkip;
  if (text == "abort") return ReadOnlyMode::kAbort;
  return std::nullopt;
}

// A flag that sets one member of the options to `to`.
template <auto member, auto to = true>
std::string Set(Options& o, std::string_view, const std::string*) {
  // Member and value are template arguments, so each use is a plain function that fits the table's
  // setter. Options that share a member override each other in the order given: with "-i -c"
  // case_sensitive ends true, with "-c -i" false; -q and -v share verbosity in the same way.
  o.*member = to;
  return {};
}

// The value is dereferenced without a null test. That holds because the table marks the option
// kRequired, and the parser then passes a string or fails before the call.
std::string SetColor(Options& o, std::string_view shown, const std::string* value) {
  if (*value == "auto") o.color = ColorMode::kAuto;
  else if (*value == "always") o.color = ColorMode::kAlways;
  else if (*value == "never") o.color = ColorMode::kNever;
  else return "option " + std::string(shown) + " takes auto, always or never, not " + Quoted(*value);
  return {};
}

std::string SetReadOnly(Options& o, std::string_view shown, const std::string* value) {
  auto mode = ReadOnlyModeOf(*value);
  // A refused word leaves read_only as it was; the returned text is what makes the parse fail.
  if (!mode) return "option " + std::string(shown) + " takes ask, process, skip or abort, not " + Quoted(*value);
  o.read_only = *mode;
  return {};
}

std::string SetUndo(Options& o, std::string_view, const std::string* value) {
  // --undo alone is the latest run not undone yet; --undo=ID names one.
  o.undo = true;
  // A null pointer means plain --undo, while "--undo=" arrives as a pointer to an empty string.
  // The two must stay apart, or a forgotten ID would quietly take back the latest run.
  if (value) {
    if (value->empty()) return "option --undo= needs a run";
    if (!IsRunName(*value))
      return "option --undo= takes a run's ID as --runs lists it (YYYYMMDD-HHMMSS[-NNN]), not " + Quoted(*value);
    o.undo_id = *value;
  }
  return {};
}

// The order here is the order in the help, and a short name of 0 means there is none. A setter
// returns an empty string on success, else the message. The value kind must suit the setter:
// kRequired promises a non-null value, kNone passes null, and kOptional passes null when no "="
// was written. The short form knows no optional values and would demand one, so a kOptional entry
// should have a long name alone.
constexpr OptionInfo kOptions[] = {
    {'p', "pairs", OptionValue::kRequired, "FILE",
     "read pairs from FILE, one text per line (search, then\n"
     "replacement); '-' reads standard input. They come\n"
     "before the pairs given as arguments",
     [](Options& o, std::string_view, const std::string* v) { o.pair_files.push_back(*v); return std::string(); }},
    {'g', "glob", OptionValue::kRequired, "GLOB",
     "take only the files GLOB matches ('*', '?', '[a-z]',\n"
     "'**'; against the name, or the path below PATH when\n"
     "it holds a '/'); '!GLOB' leaves files out. Repeatable:\n"
     "the last glob that matches a file decides",
     [](Options& o, std::string_view, const std::string* v) { o.globs.push_back(*v); return std::string(); }},
    {0, "files-from", OptionValue::kRequired, "FILE",
     "take the files FILE names, one a line ('-' reads\n"
     "standard input), in place of PATH; every argument\n"
     "is then a text",
     [](Options& o, std::string_view shown, const std::string* v) {
       // An empty files_from is how the later checks and the run tell that the option was not
       // given, so an empty value accepted here would turn the first argument back into PATH.
       if (v->empty()) return "option " + std::string(shown) + " needs a file";
       o.files_from = *v;
       return std::string();
     }},
    {'0', "null", OptionValue::kNone, "",
     "the names of --files-from end at a NUL byte\n"
     "(git ls-files -z, find -print0)",
     Set<&Options::null_separated>},
    {'R', "recurse", OptionValue::kNone, "", "also all subdirectories",
     Set<&Options::recurse>},
    {'i', "ignore-case", OptionValue::kNone, "", "compare letters without regard to case",
     Set<&Options::case_sensitive, false>},
    {'c', "case-sensitive", OptionValue::kNone, "", "compare letters with regard to case (the default)",
     Set<&Options::case_sensitive>},
    {'w', "word-regexp", OptionValue::kNone, "",
     "replace whole words only: not next to a letter, digit\n"
     "or '_' (Unicode letters and digits, read as UTF-8)",
     Set<&Options::whole_word>},
    {'W', "whole-word", OptionValue::kNone, "", "the same as -w",
     Set<&Options::whole_word>},
    {'E', "regex", OptionValue::kNone, "",
     "every SEARCH text is a regular expression (RE2\n"
     "syntax, linear time), matched within a line; REPLACE\n"
     "takes $1, ${name}, $0 for the match and $$ for '$'",
     Set<&Options::regex>},
    {0, "hidden", OptionValue::kNone, "", "also files and directories whose name begins with '.'\n(never .git)",
     Set<&Options::hidden>},
    {0, "no-ignore", OptionValue::kNone, "",
     "take files that .gitignore, .ignore or\n"
     ".git/info/exclude leave out",
     Set<&Options::no_ignore>},
    {'n', "simulate", OptionValue::kNone, "", "count only, write nothing",
     Set<&Options::simulate>},
    {0, "diff", OptionValue::kNone, "",
     "simulate, and print what would change as a unified\n"
     "diff (apply it here with patch -p1); the summary goes\n"
     "to standard error",
     Set<&Options::diff>},
    {0, "color", OptionValue::kRequired, "WHEN",
     "colour the diff: auto (on a terminal, unless\n"
     "NO_COLOR is set), always or never",
     SetColor},
    {0, "no-undo", OptionValue::kNone, "", "keep no journal of this run (it keeps the old text)",
     Set<&Options::no_undo>},
    {0, "all-or-nothing", OptionValue::kNone, "",
     "every file or none: a run that fails or is stopped\n"
     "puts back every file it replaced before it ends",
     Set<&Options::all_or_nothing>},
    {'Q', "confirm", OptionValue::kNone, "",
     "ask before each replacement: y(es), n(o),\n"
     "a(lways), q(uit)",
     Set<&Options::confirm>},
    {0, "binary", OptionValue::kNone, "",
     "also files with a NUL byte in their first 8 KiB,\n"
     "which are otherwise skipped",
     Set<&Options::binary>},
    {0, "read-only", OptionValue::kRequired, "MODE",
     "read-only files: ask, process, skip or abort\n"
     "(default: ask on a terminal, else skip)",
     SetReadOnly},
    {'q', "quiet", OptionValue::kNone, "", "no progress line",
     Set<&Options::verbosity, Verbosity::kQuiet>},
    {'v', "verbose", OptionValue::kNone, "",
     "one line per file with its counts, once it is known\n"
     "whether the file was committed",
     Set<&Options::verbosity, Verbosity::kVerbose>},
    {0, "json", OptionValue::kNone, "",
     "one JSON object per line: one per file, then the\n"
     "summary (see the README)",
     Set<&Options::json>},
    {'h', "help", OptionValue::kNone, "", "this text",
     Set<&Options::help>},
    {0, "version", OptionValue::kNone, "", "the version",
     Set<&Options::version>},
    {0, "undo", OptionValue::kOptional, "ID", "take back the latest run not undone yet made in or\n"
     "around the current folder, or run ID",
     SetUndo},
    {0, "runs", OptionValue::kNone, "", "list the runs kept for --undo",
     Set<&Options::runs>},
    {0, "forget", OptionValue::kNone, "", "drop every kept run",
     Set<&Options::forget>},
};

const OptionInfo* FindShort(char c) {
  for (const OptionInfo& o : kOptions) {
    // The test against 0 keeps a NUL character from matching the entries that have no short name.
    if (o.short_name != 0 && o.short_name == c) return &o;
  }
  return nullptr;
}

// Names must be written in full, as abbreviations are not matched. An argument such as "--=x" has
// an empty name, finds nothing and is reported as unknown.
const OptionInfo* FindLong(std::string_view name) {
  for (const OptionInfo& o : kOptions) {
    if (o.long_name == name) return &o;
  }
  return nullptr;
}

std::string CheckPairText(std::string_view text) {
  // A pairs file holds one text per line and so cannot contain a break within a text; this puts
  // the arguments under the same rule. CR is refused as well as LF.
  if (text.find_first_of("\r\n") != std::string_view::npos)
    return "the text " + Quoted(text) + " holds a line break; search and replacement texts are single lines";
  return {};
}

}  // namespace

// The span refers to the static table, so it stays valid as long as the program runs.
std::span<const OptionInfo> OptionTable() { return kOptions; }

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  std::vector<std::string> positional;
  bool options_ended = false;
  // Returns a copy of the result with whatever options were stored so far. The caller relies on
  // that: after a failure main still looks at directory and pair_args to recognise a glob expanded
  // by the shell.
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
    // An empty argument is positional too, which is how an empty replacement is given. The length
    // test also guarantees that arg[0] and arg[1] exist for the code below.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {  // "-" included
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      // The marker itself is dropped. A second "--" is an ordinary text, because options_ended is
      // tested before it.
      options_ended = true;
      continue;
    }

    if (arg[1] == '-') {
      std::string_view body = std::string_view(arg).substr(2);
      // The split is at the first "=", so "--glob=a=b" gives the name "glob" and the value "a=b".
      // Without one, eq is npos and the name is the whole body.
      std::size_t eq = body.find('=');
      std::string_view name = body.substr(0, eq);
      std::string shown = "--" + std::string(name);
      const OptionInfo* info = FindLong(name);
      if (!info) return unknown(shown);
      std::string value;
      bool has_value = eq != std::string_view::npos;
      if (has_value) {
        if (info->value == OptionValue::kNone) return fail("option " + shown + " takes no value");
        value = std::string(body.substr(eq + 1));
      } else if (info->value == OptionValue::kRequired) {
        // The next argument is taken whatever it looks like: "--glob --diff" makes "--diff" the
        // glob. An optional value is never fetched this way, so in "--undo ID" the ID becomes a
        // positional text and is refused further down.
        if (i + 1 >= args.size()) return fail("option " + shown + " needs a value");
        value = args[++i];
        has_value = true;
      }
      if (std::string e = info->set(o, shown, has_value ? &value : nullptr); !e.empty()) return fail(e);
      continue;
    }

    // One or more short options; one that takes a value takes the rest of
    // the argument, or the next argument.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      char c = arg[k];
      std::string shown = std::string("-") + c;
      const OptionInfo* info = FindShort(c);
      if (!info) return unknown(shown);
      // The result can be dropped because the flags in the table use Set, which returns no
      // message. A flag with a setter that can fail would need its result checked here.
      if (info->value == OptionValue::kNone) {
        (void)info->set(o, shown, nullptr);
        continue;
      }
      std::string value;
      // For "-Rg*.c", k = 1 sets recurse and k = 2 finds g, which takes "*.c". No "=" is stripped:
      // "-g=x" gives the value "=x".
      if (k + 1 < arg.size()) {
        value = arg.substr(k + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return fail("option " + shown + " needs a value");
      }
      if (std::string e = info->set(o, shown, &value); !e.empty()) return fail(e);
      // The rest of the argument was the value, so its characters must not be read as further
      // options.
      break;
    }
  }

  // Comes before the checks on combinations and PATH, so that --help works alone. A fault met in
  // the loop, such as an unknown option, still wins over it.
  if (o.help || o.version) return r;
  if (o.all_or_nothing && o.no_undo)
    return fail("--all-or-nothing takes back what it replaced from the journal, which --no-undo does not keep");
  if (int(o.undo) + int(o.runs) + int(o.forget) > 1) return fail("--undo, --runs and --forget go alone");
  // These modes return before the checks below, which would otherwise demand a PATH.
  if (o.undo || o.runs || o.forget) {
    if (!positional.empty() || !o.files_from.empty()) return fail("--undo, --runs and --forget take no PATH");
    return r;
  }
  if (o.null_separated && o.files_from.empty()) return fail("-0 goes with --files-from");
  if (!o.files_from.empty()) {
    if (!o.globs.empty() || o.recurse)
      return fail("--files-from takes the files it names; -g and -R choose the files of a walk");
    for (const std::string& name : o.pair_files) {
      if (name == "-" && o.files_from == "-")
        return fail("standard input cannot hold both the pairs (-p -) and the files (--files-from -)");
    }
    // Until the files are read and placed: the current folder.
    o.directory = ".";
    // There is no PATH in this form, so the first positional is already a search text.
    o.pair_args = positional;
  } else {
    if (positional.empty()) return fail("missing PATH");
    o.directory = positional.front();
    if (o.directory.empty()) return fail("PATH is empty");
    o.pair_args.assign(positional.begin() + 1, positional.end());
  }
  // Must follow the storing of directory and pair_args. If the shell turns "*.txt old new" into
  // "a.txt b.txt old new", three texts remain after PATH and this fails, but main can still see
  // that b.txt is a file and say so. Counting the arguments by themselves also means that one
  // cannot complete a pair left open by a pairs file.
  if (o.pair_args.size() % 2 != 0)
    return fail("the search text " + Quoted(o.pair_args.back()) + " has no replacement");
  for (const std::string& text : o.pair_args)
    if (std::string e = CheckPairText(text); !e.empty()) return fail(e);
  // An empty search text is told once the pairs files are read too.
  return r;
}

// Has no line break at the end; the callers add their own.
std::string UsageLine() { return "Usage: kav-cli [OPTIONS] PATH [SEARCH REPLACE]...\n"
         "   or: kav-cli [OPTIONS] --files-from FILE [SEARCH REPLACE]...\n"
         "   or: kav-cli --undo[=ID] | --runs | --forget"; }

std::string HelpText() {
  std::string text = UsageLine() + "\n"
         "Replaces each SEARCH text by its REPLACE text, pair after pair, in every file\n"
         "of the directory PATH (those the globs take, and not those its ignore files\n"
         "leave out), or in the one file PATH, or in the files --files-from names.\n"
         "Files are rewritten in place through a temporary file; a file whose text\n"
         "stays the same is not touched.\n"
         "\n"
         "Options may stand anywhere before '--'; a SEARCH or REPLACE text that begins\n"
         "with '-' goes after '--'.\n";
  constexpr std::size_t kHelpColumn = 26;
  for (const OptionInfo& o : kOptions) {
    // Six spaces are as wide as "  -p, ", so the long names line up whether or not there is a
    // short one.
    std::string left = o.short_name ? std::string("  -") + o.short_name + ", " : std::string("      ");
    left += "--" + std::string(o.long_name);
    if (o.value == OptionValue::kRequired) left += (o.short_name ? " " : "=") + std::string(o.value_name);
    if (o.value == OptionValue::kOptional) left += "[=" + std::string(o.value_name) + "]";
    std::string_view help = o.help;
    bool first = true;
    // The test of first gives an option with empty help its row all the same.
    while (!help.empty() || first) {
      std::size_t end = help.find('\n');
      std::string_view line = help.substr(0, end);
      // When no break is left the whole rest is removed. Adding 1 to npos would wrap to 0, nothing
      // would be removed and the loop would not end.
      help.remove_prefix(end == std::string_view::npos ? help.size() : end + 1);
      std::string row = first ? left : std::string();
      // Two columns are kept free before the help. "      --files-from=FILE" has 23 characters, 25
      // with the gap, and stays beside its help; from 25 characters on the names get a line of
      // their own. Clearing the row then keeps the resize below from cutting a long name.
      if (row.size() + 2 > kHelpColumn && first) {
        text += row + "\n";
        row.clear();
      }
      row.resize(kHelpColumn, ' ');
      text += row + std::string(line) + "\n";
      first = false;
    }
  }
  // The exit statuses told here repeat the ExitStatus values in cli/main.cpp by hand, so the two
  // must be changed together.
  text +=
      "\n"
      "The last line of standard output is the summary, for example\n"
      "  Done: found 12, replaced 12 in 3 files\n"
      "After a failure it counts only the files committed, and says how many files\n"
      "with replacements were left unchanged.\n"
      "With --all-or-nothing, a run that fails or is stopped then puts back what it\n"
      "replaced; the last line then says so: Rolled back: 3 files put back\n"
      "Exit status: 0 done, 1 a failure, a directory that could not be listed or a\n"
      "file --files-from names that could not be taken, 2 bad usage (a PATH, pairs\n"
      "file or list of files that cannot be opened included), 3 stopped,\n"
      "4 rolled back, but not every file could be put back (they are named).\n";
  return text;
}

}  // namespace kav::cli
