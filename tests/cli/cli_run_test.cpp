// kav-cli as a user runs it: files on disk, exit status, the summary line,
// questions answered on standard input or on a terminal, and Ctrl-C.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "tests/cli/cli_process.h"

namespace kav::cli::testing {
namespace {

using Args = std::vector<std::string>;

const std::string kTemp = "_KAVTMP_.$$$";

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool ContainsTemp(const TempTree& tree) {
  for (const std::string& name : tree.Names())
    if (fs::path(name).filename() == kTemp) return true;
  return false;
}

// --- One run over a small tree ---------------------------------------------

const std::map<std::string, std::string> kTree = {
    {"a.txt", "cat cat\r\nno\r\n"},
    {"B.TXT", "Cat\n"},
    {"c.md", "cat"},
    {"sub/d.txt", "cat concat\n"},
};

struct RunCase {
  const char* name;
  Args options;
  Args pairs;
  std::map<std::string, std::string> changed;  // files that differ from kTree afterwards
  const char* summary;
};

class Run : public ::testing::TestWithParam<RunCase> {};

TEST_P(Run, RewritesTheMatchingFilesAndSummarises) {
  const RunCase& c = GetParam();
  TempTree tree;
  for (const auto& [name, bytes] : kTree) tree.Write(name, bytes);
  Args args = c.options;
  args.push_back(tree.Dir());
  args.insert(args.end(), c.pairs.begin(), c.pairs.end());

  Outcome o = RunCli(args);

  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.LastLine(), c.summary);
  EXPECT_EQ(o.err, "");
  for (const auto& [name, bytes] : kTree) {
    auto changed = c.changed.find(name);
    EXPECT_EQ(tree.Read(name), changed == c.changed.end() ? bytes : changed->second) << name;
  }
  EXPECT_FALSE(ContainsTemp(tree));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Run,
    ::testing::Values(
        RunCase{"Plain", {}, {"cat", "dog"},
                {{"a.txt", "dog dog\r\nno\r\n"}, {"c.md", "dog"}},
                "Done: found 3, replaced 3 in 2 files"},
        RunCase{"Recurse", {"-R"}, {"cat", "dog"},
                {{"a.txt", "dog dog\r\nno\r\n"}, {"c.md", "dog"}, {"sub/d.txt", "dog condog\n"}},
                "Done: found 5, replaced 5 in 3 files"},
        RunCase{"SimulateWritesNothing", {"-n", "-R"}, {"cat", "dog"}, {},
                "Done: found 5, would replace 5 in 3 files"},
        RunCase{"WholeWord", {"--recurse", "--whole-word"}, {"cat", "dog"},
                {{"a.txt", "dog dog\r\nno\r\n"}, {"c.md", "dog"}, {"sub/d.txt", "dog concat\n"}},
                "Done: found 4, replaced 4 in 3 files"},
        RunCase{"GlobChoosesFiles", {"-g", "*.md"}, {"cat", "dog"}, {{"c.md", "dog"}},
                "Done: found 1, replaced 1 in 1 file"},
        RunCase{"EmptyGlobIsEveryName", {"-g", ""}, {"cat", "dog"},
                {{"a.txt", "dog dog\r\nno\r\n"}, {"c.md", "dog"}},
                "Done: found 3, replaced 3 in 2 files"},
        RunCase{"PairsInOrder", {}, {"cat", "dog", "dog", "cow", "no", ""},
                {{"a.txt", "cow cow\r\n\r\n"}, {"c.md", "cow"}},
                "Done: found 7, replaced 7 in 2 files"},
        RunCase{"NothingFound", {}, {"zebra", "dog"}, {}, "Done: found 0, replaced 0 in 0 files"}),
    [](const auto& info) { return info.param.name; });

// --- Defaults, option placement, a file as target, binary files --------------

// A tree with a file of each kind the defaults decide about. "{}" in the
// arguments stands for the tree's directory.
const std::map<std::string, std::string> kMixedTree = {
    {"Makefile", "cat: Cat\n"},
    {"a.txt", "Cat cat\n"},
    {"-dash.txt", "cat\n"},
    // A NUL in the first 8 KiB makes a file binary, at their last byte too;
    // one further on does not.
    {"image.png", std::string("\x89PNG\0cat", 9)},
    {"edge.log", std::string(8191, 'x') + std::string("\0cat", 4)},
    {"late.log", std::string(8192, 'x') + std::string("\0cat", 4)},
    {"sub/s.txt", "cat\n"},
};

struct CommandCase {
  const char* name;
  Args args;
  std::map<std::string, std::string> changed;  // files that differ from kMixedTree afterwards
  const char* summary;
};

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, TakesTheFilesAndTextsItShould) {
  const CommandCase& c = GetParam();
  TempTree tree;
  for (const auto& [name, bytes] : kMixedTree) tree.Write(name, bytes);
  Args args;
  for (const std::string& arg : c.args) {
    if (arg == "{}") args.push_back(tree.Dir());
    else if (arg.starts_with("{}/")) args.push_back(tree.Path(arg.substr(3)));
    else args.push_back(arg);
  }

  Outcome o = RunCli(args);

  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.LastLine(), c.summary);
  for (const auto& [name, bytes] : kMixedTree) {
    auto changed = c.changed.find(name);
    EXPECT_EQ(tree.Read(name), changed == c.changed.end() ? bytes : changed->second) << name;
  }
  EXPECT_FALSE(ContainsTemp(tree));
}

const std::string kLateDog = std::string(8192, 'x') + std::string("\0dog", 4);

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        // Every file but the binary one; letters compared with regard to case.
        CommandCase{"Defaults", {"{}", "cat", "dog"},
                    {{"Makefile", "dog: Cat\n"}, {"a.txt", "Cat dog\n"}, {"-dash.txt", "dog\n"},
                     {"late.log", kLateDog}},
                    "Done: found 4, replaced 4 in 4 files; 2 binary files skipped"},
        CommandCase{"IgnoreCase", {"-i", "{}", "cat", "dog"},
                    {{"Makefile", "dog: dog\n"}, {"a.txt", "dog dog\n"}, {"-dash.txt", "dog\n"},
                     {"late.log", kLateDog}},
                    "Done: found 6, replaced 6 in 4 files; 2 binary files skipped"},
        CommandCase{"CaseSensitiveStillAccepted", {"-i", "--case-sensitive", "-g", "*.txt", "{}", "cat", "dog"},
                    {{"a.txt", "Cat dog\n"}, {"-dash.txt", "dog\n"}},
                    "Done: found 2, replaced 2 in 2 files"},
        CommandCase{"Binary", {"--binary", "-g", "*.png", "{}", "cat", "dog"},
                    {{"image.png", std::string("\x89PNG\0dog", 9)}},
                    "Done: found 1, replaced 1 in 1 file"},
        // Options after PATH and between the pairs are options still.
        CommandCase{"OptionsAfterPath", {"{}", "-g", "*.txt", "cat", "dog", "-R"},
                    {{"a.txt", "Cat dog\n"}, {"-dash.txt", "dog\n"}, {"sub/s.txt", "dog\n"}},
                    "Done: found 3, replaced 3 in 3 files"},
        CommandCase{"TextsWithADashAfterDoubleDash", {"-g", "a.txt", "{}", "--", "Cat", "-R"},
                    {{"a.txt", "-R cat\n"}},
                    "Done: found 1, replaced 1 in 1 file"},
        // A file named directly is taken whatever the pattern, and alone.
        CommandCase{"FileTarget", {"-g", "*.md", "-R", "{}/Makefile", "cat", "dog"},
                    {{"Makefile", "dog: Cat\n"}},
                    "Done: found 1, replaced 1 in 1 file"},
        CommandCase{"FileTargetWithADash", {"--", "{}/-dash.txt", "cat", "dog"},
                    {{"-dash.txt", "dog\n"}},
                    "Done: found 1, replaced 1 in 1 file"},
        CommandCase{"BinaryFileTargetIsSkipped", {"{}/image.png", "cat", "dog"}, {},
                    "Done: found 0, replaced 0 in 0 files; 1 binary file skipped"}),
    [](const auto& info) { return info.param.name; });

// --- Usage, help and failures -----------------------------------------------

TEST(Usage, BadCommandLinesExitWithTwoAndTheUsageLine) {
  TempTree tree;
  tree.Write("odd.txt", "a\r\nb\r\nc\r\n");
  for (const auto& [args, message] : std::vector<std::pair<Args, std::string>>{
           {{}, "missing PATH"},
           {{"--bogus", tree.Dir()}, "unknown option '--bogus'"},
           {{tree.Dir(), "-x", "y"}, "unknown option '-x' (a text beginning with '-' goes after '--')"},
           {{tree.Dir(), "a"}, "'a' has no replacement"},
       }) {
    Outcome o = RunCli(args);
    EXPECT_EQ(o.exit_code, 2) << message;
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Usage: kav-cli [OPTIONS] PATH [SEARCH REPLACE]..."), std::string::npos);
    EXPECT_EQ(o.out, "");
  }
}

TEST(Usage, HelpAndVersion) {
  Outcome help = RunCli({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: kav-cli [OPTIONS] PATH [SEARCH REPLACE]...\n", 0), 0u);
  EXPECT_NE(help.out.find("--read-only=MODE"), std::string::npos);
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;

  Outcome version = RunCli({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "kav-cli " KAV_VERSION "\n");
}

// What cannot be used as given ends the program before the run, with exit
// status 2, the system's reason on standard error and nothing on standard
// output.
struct ErrorCase {
  const char* name;
  Args args;         // "{}" stands for the tree's directory
  std::string err;   // "{}" likewise
};

class Errors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, ExitWithTwoAndSayWhy) {
  TempTree tree;
  tree.Write("t.txt", "a cat\n");
  tree.Write("odd.pairs", "a\r\nb\r\nc\r\n");
  tree.Write("blank.pairs", "cat\r\ndog\r\n\r\n");
  tree.Write("empty.pairs", "\ncat\n");
  tree.Write("locked.pairs", "cat\ndog\n", fs::perms::none);
  fs::create_directories(tree.Path("locked"));
  fs::permissions(tree.Path("locked"), fs::perms::none);
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0600), 0);
  auto expand = [&](std::string s) {
    for (std::size_t at; (at = s.find("{}")) != std::string::npos;) s.replace(at, 2, tree.Dir());
    return s;
  };
  const ErrorCase& c = GetParam();
  if (geteuid() == 0 && c.err.find("Permission denied") != std::string::npos) GTEST_SKIP() << "the superuser reads all";
  Args args;
  for (const std::string& a : c.args) args.push_back(expand(a));
  Outcome o = RunCli(args);
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_EQ(o.err, expand(c.err));
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(tree.Read("t.txt"), "a cat\n");
  fs::permissions(tree.Path("locked"), fs::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Errors,
    ::testing::Values(
        ErrorCase{"MissingPath", {"{}/nowhere", "cat", "dog"}, "kav-cli: {}/nowhere: No such file or directory\n"},
        ErrorCase{"PathThroughAFile", {"{}/t.txt/x", "cat", "dog"}, "kav-cli: {}/t.txt/x: Not a directory\n"},
        ErrorCase{"FifoAsPath", {"{}/fifo", "cat", "dog"}, "kav-cli: {}/fifo: a FIFO, not a folder or a regular file\n"},
        ErrorCase{"UnreadableDirectory", {"{}/locked", "cat", "dog"}, "kav-cli: {}/locked: Permission denied\n"},
        ErrorCase{"MissingPairsFile", {"-p", "{}/none.pairs", "{}"},
                  "kav-cli: {}/none.pairs: cannot open the pairs file: No such file or directory\n"},
        ErrorCase{"UnreadablePairsFile", {"-p", "{}/locked.pairs", "{}"},
                  "kav-cli: {}/locked.pairs: cannot open the pairs file: Permission denied\n"},
        ErrorCase{"DirectoryAsPairsFile", {"-p", "{}", "{}"},
                  "kav-cli: {}: cannot open the pairs file: Is a directory\n"},
        ErrorCase{"OddPairsFile", {"-p", "{}/odd.pairs", "{}"},
                  "kav-cli: an odd number of texts (3): the search text 'c' (line 3 of the pairs file "
                  "{}/odd.pairs) has no replacement\n"},
        // A trailing line break adds no line, so a blank line after it is an
        // empty third text, as in the window.
        ErrorCase{"PairsFileEndingInABlankLine", {"-p", "{}/blank.pairs", "{}"},
                  "kav-cli: the pairs file {}/blank.pairs ends with a blank line (line 3), read as a search "
                  "text without replacement; an empty last replacement is written as two line breaks at the "
                  "end\n"},
        ErrorCase{"EmptySearchTextInAFile", {"-p", "{}/empty.pairs", "{}"},
                  "kav-cli: the search text of pair 1 (line 1 of the pairs file {}/empty.pairs) is empty\n"},
        ErrorCase{"EmptySearchTextAsArgument", {"{}", "cat", "dog", "", "x"},
                  "kav-cli: the search text of pair 2 (given as an argument) is empty\n"},
        ErrorCase{"NoPairs", {"{}"}, "kav-cli: no pairs: give SEARCH REPLACE texts or a pairs file (-p)\n"}),
    [](const auto& info) { return info.param.name; });

// Files are committed in the background while the run reads on; a commit
// that fails is reported with its own file's name, not that of the file in
// hand when the failure came to light.
TEST(Failure, FailedCommitNamesItsFile) {
  TempTree tree;
  // Subdirectories come first, so the run goes on to the other files after
  // handing this one over. Not even the superuser may rename over an
  // immutable file.
  tree.Write("sub/stuck.txt", "a cat\n");
  const std::string stuck = tree.Path("sub/stuck.txt");
  for (int i = 0; i < 20; ++i) tree.Write("f" + std::to_string(i) + ".txt", "a cat\n");
  if (std::system(("chattr +i '" + stuck + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no immutable files here";
  }
  Outcome o = RunCli({"-q", "-R", "-g", "*.txt", tree.Dir(), "cat", "dog"});
  EXPECT_EQ(std::system(("chattr -i '" + stuck + "'").c_str()), 0);

  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, "kav-cli: " + stuck + ": rename failed: File access denied (Permission denied).\n");
  EXPECT_EQ(tree.Read("sub/stuck.txt"), "a cat\n");
  EXPECT_FALSE(fs::exists(tree.Path("sub/" + kTemp)));
  EXPECT_FALSE(fs::exists(tree.Path(kTemp)));
}

// --- Pairs from files, standard input and arguments --------------------------

TEST(Pairs, FilesThenStandardInputThenArgumentsInOrder) {
  TempTree tree;
  tree.Write("t.txt", "a cat\n");
  // CR LF, a lone CR and a lone LF each end a line.
  tree.Write("p1.pairs", "cat\r\ndog\r\ndog\rbird\n");
  // Each pair works on what the one before it left, so any other order
  // leaves another text.
  Outcome o = RunCli({"-p", tree.Path("p1.pairs"), "-p", "-", tree.Path("t.txt"), "fish", "eel"},
                     "bird\nfish\n");
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(tree.Read("t.txt"), "a eel\n");
  EXPECT_EQ(o.LastLine(), "Done: found 4, replaced 4 in 1 file");
}

TEST(Pairs, EmptyLastReplacement) {
  TempTree tree;
  tree.Write("t.txt", "axbx\n");
  tree.Write("p.pairs", "x\r\n\r\n");
  Outcome o = RunCli({"-p", tree.Path("p.pairs"), tree.Path("t.txt")});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(tree.Read("t.txt"), "ab\n");
  EXPECT_EQ(o.LastLine(), "Done: found 2, replaced 2 in 1 file");
}

// The pair editor's text ends at a NUL, so the pairs after it would be lost
// without a word: such a file is refused, from a file or standard input.
TEST(Pairs, FileHoldingNulIsRefused) {
  TempTree tree;
  tree.Write("t.txt", "axbx\n");
  tree.Write("p.pairs", std::string("x\r\n\r\n\0y\r\nz\r\n", 12));
  for (const auto& [args, named] : std::vector<std::pair<Args, std::string>>{
           {{"-p", tree.Path("p.pairs"), tree.Dir()}, tree.Path("p.pairs")},
           {{"-p", "-", tree.Dir()}, "on standard input"}}) {
    Outcome o = RunCli(args, tree.Read("p.pairs"));
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.err, "kav-cli: the pairs file " + named +
                         " holds a NUL byte; pairs files are plain text.\n");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(tree.Read("t.txt"), "axbx\n");
  }
}

TEST(Pairs, EmptyLastReplacementFromArguments) {
  TempTree tree;
  tree.Write("t.txt", "a-b\n");
  Outcome o = RunCli({tree.Dir(), "a", "A", "-", ""});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(tree.Read("t.txt"), "Ab\n");
}

// --- Read-only files ---------------------------------------------------------

struct ReadOnlyCase {
  const char* name;
  Args options;
  std::string input;  // answers on standard input
  int exit_code;
  bool processed;
  const char* summary;
};

class ReadOnly : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnly, FollowsTheChosenTreatment) {
  const ReadOnlyCase& c = GetParam();
  TempTree tree;
  tree.Write("ro.txt", "cat\n", fs::perms(0444));
  Args args = c.options;
  args.insert(args.end(), {tree.Dir(), "cat", "dog"});

  Outcome o = RunCli(args, c.input);

  EXPECT_EQ(o.exit_code, c.exit_code) << o.err;
  EXPECT_EQ(o.LastLine(), c.summary);
  EXPECT_EQ(tree.Read("ro.txt"), c.processed ? "dog\n" : "cat\n");
  auto perms = fs::status(tree.Path("ro.txt")).permissions();
  EXPECT_EQ((perms & fs::perms::owner_write) != fs::perms::none, c.processed);
  bool asked = std::find(c.options.begin(), c.options.end(), "--read-only=ask") != c.options.end();
  EXPECT_EQ(o.err.find(tree.Path("ro.txt") + "\nThe attribute is ReadOnly or System for this file\n"
                       "Process it? [y]es, [n]o, [a]bort: ") != std::string::npos,
            asked)
      << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnly,
    ::testing::Values(
        ReadOnlyCase{"Process", {"--read-only=process"}, "", 0, true,
                     "Done: found 1, replaced 1 in 1 file"},
        ReadOnlyCase{"Skip", {"--read-only=skip"}, "", 0, false,
                     "Done: found 0, replaced 0 in 0 files; 1 read-only file skipped"},
        ReadOnlyCase{"Abort", {"--read-only=abort"}, "", 3, false,
                     "Stopped: found 0, replaced 0 in 0 files"},
        ReadOnlyCase{"DefaultWithoutTerminalSkips", {}, "y\n", 0, false,
                     "Done: found 0, replaced 0 in 0 files; 1 read-only file skipped"},
        ReadOnlyCase{"AskYes", {"--read-only=ask"}, "y\n", 0, true,
                     "Done: found 1, replaced 1 in 1 file"},
        ReadOnlyCase{"AskNo", {"--read-only=ask"}, "no\n", 0, false,
                     "Done: found 0, replaced 0 in 0 files; 1 read-only file skipped"},
        ReadOnlyCase{"AskAbort", {"--read-only=ask"}, "a\n", 3, false,
                     "Stopped: found 0, replaced 0 in 0 files"},
        ReadOnlyCase{"AskAgainAfterNonsense", {"--read-only=ask"}, "maybe\n\nY\n", 0, true,
                     "Done: found 1, replaced 1 in 1 file"},
        ReadOnlyCase{"AskEndOfInputAborts", {"--read-only=ask"}, "", 3, false,
                     "Stopped: found 0, replaced 0 in 0 files"}),
    [](const auto& info) { return info.param.name; });

// --- Confirmation ------------------------------------------------------------

struct ConfirmCase {
  const char* name;
  Args options;
  std::string answers;
  int exit_code;
  const char* file_after;
  std::size_t questions;
  const char* summary;
};

class Confirm : public ::testing::TestWithParam<ConfirmCase> {};

TEST_P(Confirm, AnswersFromStandardInput) {
  const ConfirmCase& c = GetParam();
  TempTree tree;
  tree.Write("t.txt", "x x\nx\n");
  Args args = c.options;
  args.insert(args.end(), {"-Q", tree.Dir(), "x", "y"});

  Outcome o = RunCli(args, c.answers);

  EXPECT_EQ(o.exit_code, c.exit_code) << o.err;
  EXPECT_EQ(tree.Read("t.txt"), c.file_after);
  EXPECT_EQ(CountOf(o.err, "Replace? [y]es, [n]o, [a]lways, [q]uit: "), c.questions) << o.err;
  EXPECT_EQ(o.LastLine(), c.summary);
  EXPECT_FALSE(ContainsTemp(tree));
  // The first question shows the file, the line number and the line before and after.
  EXPECT_EQ(o.err.rfind(tree.Path("t.txt") + ":1\n- x x\n+ y x\nReplace?", 0), 0u) << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Confirm,
    ::testing::Values(
        ConfirmCase{"AllYes", {}, "y\ny\nyes\n", 0, "y y\ny\n", 3,
                    "Done: found 3, replaced 3 in 1 file"},
        ConfirmCase{"NoYesNo", {}, "n\ny\nn\n", 0, "x y\nx\n", 3,
                    "Done: found 3, replaced 1 in 1 file"},
        ConfirmCase{"AllNoLeavesTheFile", {}, "n\nn\nn\n", 0, "x x\nx\n", 3,
                    "Done: found 3, replaced 0 in 0 files"},
        ConfirmCase{"AlwaysAsksOnce", {}, "a\n", 0, "y y\ny\n", 1,
                    "Done: found 3, replaced 3 in 1 file"},
        ConfirmCase{"QuitLeavesTheFile", {}, "y\nq\n", 3, "x x\nx\n", 2,
                    "Stopped: found 0, replaced 0 in 0 files; 1 file with replacements left unchanged"},
        ConfirmCase{"EndOfInputQuits", {}, "y\n", 3, "x x\nx\n", 2,
                    "Stopped: found 0, replaced 0 in 0 files; 1 file with replacements left unchanged"},
        ConfirmCase{"SimulateAsksToo", {"-n"}, "y\nn\ny\n", 0, "x x\nx\n", 3,
                    "Done: found 3, would replace 2 in 1 file"}),
    [](const auto& info) { return info.param.name; });

// On a terminal: the read-only question is the default there, questions go
// to the terminal, and the progress line is drawn.
TEST(Terminal, QuestionsAndAnswersOnAPseudoTerminal) {
  TempTree tree;
  tree.Write("ro.txt", "x x\n", fs::perms(0444));
  PtyChild child({"-Q", tree.Dir(), "x", "y"});

  ASSERT_TRUE(child.ReadUntil("Process it? [y]es, [n]o, [a]bort: ")) << child.Seen();
  child.Write("y\n");
  ASSERT_TRUE(child.ReadUntil(":1\r\n- \033[7mx\033[0m x\r\n+ \033[7my\033[0m x\r\nReplace?"))
      << child.Seen();
  child.Write("n\n");
  ASSERT_TRUE(child.ReadUntil("Replace?")) << child.Seen();
  child.Write("y\n");
  EXPECT_EQ(child.Finish(), 0) << child.Seen();

  EXPECT_NE(child.Seen().find("1 file  found 0  replaced 0  " + tree.Path("ro.txt")), std::string::npos)
      << child.Seen();
  EXPECT_NE(child.Seen().find("Done: found 2, replaced 1 in 1 file\r\n"), std::string::npos);
  EXPECT_EQ(tree.Read("ro.txt"), "x y\n");
}

// --- Unchanged text ---------------------------------------------------------

// A file whose new text equals the old is left as it is: same inode, same
// times, nothing kept for undo; the occurrences still count.
TEST(Unchanged, SameTextKeepsTheFile) {
  TempTree tree;
  tree.Write("same.txt", "TODO: TODO\n");
  tree.Write("other.txt", "TODO\n", fs::perms(0640));
  struct stat before{}, other{};
  ASSERT_EQ(stat(tree.Path("same.txt").c_str(), &before), 0);
  ASSERT_EQ(stat(tree.Path("other.txt").c_str(), &other), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Outcome o = RunCli({"-v", tree.Dir(), "TODO", "TODO"});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.LastLine(), "Done: found 3, replaced 3 in 0 files");
  EXPECT_EQ(o.out.find("committed"), std::string::npos) << o.out;
  for (const auto& [name, was] : {std::pair{"same.txt", before}, std::pair{"other.txt", other}}) {
    struct stat after{};
    ASSERT_EQ(stat(tree.Path(name).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, was.st_ino) << name;
    EXPECT_EQ(after.st_mtim.tv_nsec, was.st_mtim.tv_nsec) << name;
    EXPECT_EQ(after.st_ctim.tv_nsec, was.st_ctim.tv_nsec) << name;
    EXPECT_EQ(after.st_mode, was.st_mode) << name;
  }
}

// --- Verbose -----------------------------------------------------------------

TEST(Verbose, OneLinePerFileThenTheSummary) {
  TempTree tree;
  tree.Write("a.txt", "cat cat\n");
  tree.Write("sub/b.txt", "dog\n");
  tree.Write("ro.txt", "cat\n", fs::perms(0444));
  tree.Write("bin.dat", std::string("cat\0", 4));
  Outcome o = RunCli({"-v", "-R", "--read-only=skip", tree.Dir(), "cat", "dog"});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  // Subdirectories come first; the order within a directory is the file system's.
  EXPECT_EQ(o.out.rfind(tree.Path("sub/b.txt") + ": found 0, replaced 0\n", 0), 0u) << o.out;
  EXPECT_NE(o.out.find(tree.Path("a.txt") + ": found 2, replaced 2, committed\n"), std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find(tree.Path("ro.txt") + ": read-only, skipped\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(tree.Path("bin.dat") + ": binary, skipped\n"), std::string::npos) << o.out;
  EXPECT_EQ(CountOf(o.out, "\n"), 5u) << o.out;
  EXPECT_EQ(o.LastLine(), "Done: found 2, replaced 2 in 1 file; 1 binary file skipped; 1 read-only file skipped");
}

// --- Ctrl-C ------------------------------------------------------------------

// One line, repeated to make a 1 MiB block; the file is 128 such blocks, so a
// run takes long enough for the signal to land in the middle.
const std::string kLine = "the cat sat on the mat with another cat\n";
constexpr int kLinesPerBlock = (1 << 20) / 40;
constexpr int kBlocks = 128;

std::string Block(const std::string& line) {
  std::string block;
  for (int i = 0; i < kLinesPerBlock; ++i) block += line;
  return block;
}

bool FileIsBlocks(const std::string& path, const std::string& block) {
  std::ifstream in(path, std::ios::binary);
  std::string chunk(block.size(), '\0');
  for (int i = 0; i < kBlocks; ++i) {
    if (!in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || chunk != block) return false;
  }
  return in.peek() == std::char_traits<char>::eof();
}

class Interrupt : public ::testing::TestWithParam<int> {};

// One SIGINT, or a SIGINT and at once a SIGTERM: the second lands while the
// run is still under way (a second SIGINT could merge with the first). Either
// may be handled first.
void SendSignals(Child& child, int signals) {
  kill(child.Pid(), SIGINT);
  if (signals == 2) kill(child.Pid(), SIGTERM);
}

// Whenever the signals come, the file is either untouched (the run stopped
// or was killed before the commit) or completely rewritten (the run ended
// first), and no temporary file remains.
TEST_P(Interrupt, LeavesTheFileWholeAndNoTemporaryFile) {
  const int signals = GetParam();
  TempTree tree;
  const std::string original = Block(kLine);
  std::string line = kLine;
  line.replace(line.find("cat"), 3, "dog");
  line.replace(line.rfind("cat"), 3, "dog");
  const std::string rewritten = Block(line);
  {
    std::ofstream out(tree.Path("big.txt"), std::ios::binary);
    for (int i = 0; i < kBlocks; ++i) out << original;
  }

  Child child({"-q", tree.Dir(), "cat", "dog"});
  // Wait until the rewriting is under way: its temporary file exists.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(tree.Path(kTemp)) && !child.Exited() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  SendSignals(child, signals);
  Outcome o = child.Wait();

  EXPECT_EQ(tree.Names(), std::vector<std::string>{"big.txt"});
  const bool untouched = FileIsBlocks(tree.Path("big.txt"), original);
  const bool complete = FileIsBlocks(tree.Path("big.txt"), rewritten);
  if (o.exit_code == 3) {
    EXPECT_TRUE(untouched);
    // The replacements made in the file before the stop were never written.
    EXPECT_EQ(o.LastLine(),
              "Stopped: found 0, replaced 0 in 0 files; 1 file with replacements left unchanged")
        << o.out;
  } else if (o.exit_code == 0) {
    EXPECT_TRUE(complete);
    EXPECT_EQ(o.LastLine(), "Done: found " + std::to_string(2 * kLinesPerBlock * kBlocks) + ", replaced " +
                                std::to_string(2 * kLinesPerBlock * kBlocks) + " in 1 file");
  } else {
    // Only a second signal may end the program at once.
    EXPECT_EQ(signals, 2);
    EXPECT_TRUE(o.signal == SIGINT || o.signal == SIGTERM) << o.signal;
    EXPECT_TRUE(untouched || complete);
  }
}

// Commits of several directories are under way at once: whenever the
// signals come, every file is untouched or completely rewritten, and no
// temporary file remains in any directory.
TEST_P(Interrupt, LeavesEveryFileOfATreeWholeAndNoTemporaryFile) {
  const int signals = GetParam();
  TempTree tree;
  // 8 directories of 40 files of about 100 KB, each with a hit on every line.
  std::string original, rewritten;
  std::string line = kLine;
  line.replace(line.find("cat"), 3, "dog");
  line.replace(line.rfind("cat"), 3, "dog");
  for (int i = 0; i < 2500; ++i) {
    original += kLine;
    rewritten += line;
  }
  std::vector<std::string> files;
  for (int d = 0; d < 8; ++d) {
    for (int f = 0; f < 40; ++f) {
      files.push_back("d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt");
      tree.Write(files.back(), original);
    }
  }

  Child child({"-q", "-R", tree.Dir(), "cat", "dog"});
  auto temp_exists = [&] {
    for (int d = 0; d < 8; ++d) {
      if (fs::exists(tree.Path("d" + std::to_string(d) + "/" + kTemp))) return true;
    }
    return false;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!temp_exists() && !child.Exited() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  SendSignals(child, signals);
  Outcome o = child.Wait();

  EXPECT_TRUE(o.exit_code == 0 || o.exit_code == 3 ||
              (signals == 2 && (o.signal == SIGINT || o.signal == SIGTERM)))
      << o.exit_code << " " << o.err;
  EXPECT_FALSE(temp_exists());
  EXPECT_FALSE(fs::exists(tree.Path(kTemp)));
  for (const std::string& f : files) {
    const std::string bytes = tree.Read(f);
    EXPECT_TRUE(bytes == original || bytes == rewritten) << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupt, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "Once" : "Twice"; });

}  // namespace
}  // namespace kav::cli::testing
