// Which files kav-cli takes: -g globs as rg matches them, and ignore files
// as git reads them (checked against git check-ignore itself).
#include "cli/file_selection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "cli/glob.h"
#include "tests/cli/cli_process.h"

namespace kav::cli::testing {
namespace {

struct GlobCase {
  const char* glob;
  const char* text;
  bool matches;
};

class Globs : public ::testing::TestWithParam<GlobCase> {};

TEST_P(Globs, MatchAsGitAndRgDo) {
  const GlobCase& c = GetParam();
  // The cases are named by number only, so the message has to show the glob and the text.
  EXPECT_EQ(GlobMatches(c.glob, c.text), c.matches) << c.glob << " ~ " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Globs,
    ::testing::Values(GlobCase{"*.c", "main.c", true}, GlobCase{"*.c", "main.h", false},
                      GlobCase{"*.c", "src/main.c", false},  // '*' stops at '/'
                      GlobCase{"*.[ch]", "a.h", true}, GlobCase{"*.[ch]", "a.o", false},
                      GlobCase{"[!a]*", "abc", false}, GlobCase{"[^a]*", "bc", true},
                      GlobCase{"[a-c]x", "bx", true}, GlobCase{"[a-c]x", "dx", false},
                      GlobCase{"[]]", "]", true}, GlobCase{"[", "[", true},  // not closed: itself
                      GlobCase{"?.txt", "\xC3\xA9.txt", true},               // one character, two bytes
                      GlobCase{"[\xC3\xA9]", "\xC3\xA9", true},
                      GlobCase{"*.MD", "a.md", false},  // case counts
                      GlobCase{"\\*", "*", true}, GlobCase{"\\*", "a", false},
                      GlobCase{"**/x.c", "x.c", true}, GlobCase{"**/x.c", "a/b/x.c", true},
                      GlobCase{"a/**", "a/b/c", true}, GlobCase{"a/**", "a", false},
                      GlobCase{"a/**/b", "a/b", true}, GlobCase{"a/**/b", "a/x/y/b", true},
                      GlobCase{"a/**/b", "a/xb", false}, GlobCase{"a**b", "axxb", true},
                      GlobCase{"a**b", "a/b", false},
                      GlobCase{"*.abcdefghijklmnopqrstuvwxyz0123456789", "x.abcdefghijklmnopqrstuvwxyz0123456789", true},
                      GlobCase{"a*/b", "ax/b", true}, GlobCase{"a*/b", "a/x/b", false},
                      GlobCase{"*b", "ab/b", false}, GlobCase{"*", "", true}, GlobCase{"x/*", "x/", true},
                      GlobCase{"**", "a/b", true}, GlobCase{"**", "", true},
                      GlobCase{"a/**/**/b", "a/b", true}, GlobCase{"**/b/**", "x/b/y", true},
                      GlobCase{"**/b/**", "x/b", false}, GlobCase{"a/**", "a/", true},
                      GlobCase{"***", "a", true}, GlobCase{"***", "a/b", false}, GlobCase{"**b", "ab", true},
                      GlobCase{"[a/b]", "a", true}, GlobCase{"[a/b]", "/", false}, GlobCase{"a\\/b", "a/b", true},
                      GlobCase{"a\\", "a\\", true}, GlobCase{"*?", "\xC3\xA9", true},
                      GlobCase{"??", "\xC3\xA9", false}, GlobCase{"[!\xC3\xA9]", "\xC3\xA9", false},
                      GlobCase{"[a-z]", "\xC3\xA9", false}, GlobCase{"*[b-]", "a-", true},
                      GlobCase{"*b*a", "bbba", true}, GlobCase{"*ab*ab", "abab", true},
                      GlobCase{"*ab*ab", "aab", false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Globs that take a matcher which backtracks to every star time exponential
// in the stars; each answer here comes at once (the times are in bench/).
std::string Repeated(const std::string& text, int count) {
  // Repeated("*a", 3) gives "*a*a*a"; a count of 0 gives an empty string.
  std::string all;
  for (int k = 0; k < count; ++k) all += text;
  return all;
}

// Holds std::strings, unlike GlobCase, because these globs and texts are built at run time.
struct HostileGlobCase {
  std::string glob;
  std::string text;
  bool matches;
};

class HostileGlobs : public ::testing::TestWithParam<HostileGlobCase> {};

// No clock is read here: a matcher that goes exponential shows itself by not coming back.
TEST_P(HostileGlobs, AnswerAsTheShortOnesDo) {
  const HostileGlobCase& c = GetParam();
  EXPECT_EQ(GlobMatches(c.glob, c.text), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileGlobs,
    ::testing::Values(HostileGlobCase{Repeated("*a", 6) + "*b", std::string(100, 'a'), false},
                      HostileGlobCase{Repeated("*a", 6) + "*b", std::string(100, 'a') + "b", true},
                      HostileGlobCase{Repeated("*a", 30) + "*b", std::string(250, 'a'), false},
                      HostileGlobCase{Repeated("**/d/", 8) + "x", Repeated("d/", 60) + "x", true},
                      HostileGlobCase{Repeated("**/d/", 8) + "x", Repeated("d/", 60) + "y", false},
                      HostileGlobCase{Repeated("**/d/", 8) + "x", Repeated("d/", 7) + "x", false},
                      HostileGlobCase{Repeated("*[a-c]?", 12) + "*z", std::string(250, 'a'), false},
                      HostileGlobCase{Repeated("**/*a*a*a*/", 4) + "b", Repeated(std::string(40, 'a') + "/", 30) + "b",
                                      true}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A -g glob that is none (a class not closed) is bad usage, named as rg
// names it; a long one is cut in the message.
struct BadGlobCase {
  const char* name;
  std::string glob;
  // The whole of stderr, line end included.
  std::string err;
};

class BadGlobs : public ::testing::TestWithParam<BadGlobCase> {};

TEST_P(BadGlobs, ExitWithTwoNamingTheGlob) {
  TempTree tree;
  tree.Write("a.txt", "cat\n");
  const BadGlobCase& c = GetParam();

  // The first glob is good and takes a.txt, so one bad glob among good ones has to stop the run
  // before that file is changed.
  Outcome o = RunCli({"-g", "*.txt", "-g", c.glob, tree.Dir(), "cat", "dog"});

  EXPECT_EQ(o.exit_code, 2);
  EXPECT_EQ(o.err, c.err);
  EXPECT_EQ(tree.Read("a.txt"), "cat\n");
}

// GlobMatches lets an unclosed '[' stand for itself, but as a -g option it is refused. In "[]" the
// bracket after '[' is a member, so the class is still open. The '!' stays in the message, which
// shows the glob as typed. The long glob has its fault at the very end, beyond the 80 characters
// that are kept before the ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Table, BadGlobs,
    ::testing::Values(
        BadGlobCase{"Bracket", "[", "kav-cli: error parsing glob '[': unclosed character class; missing ']'\n"},
        BadGlobCase{"ClassNotClosed", "!src/*.[ch", "kav-cli: error parsing glob '!src/*.[ch': unclosed character class; missing ']'\n"},
        BadGlobCase{"BracketOnly", "[]", "kav-cli: error parsing glob '[]': unclosed character class; missing ']'\n"},
        BadGlobCase{"Long", std::string(100000, 'x') + "[",
                    "kav-cli: error parsing glob '" + std::string(80, 'x') +
                        "\xE2\x80\xA6': unclosed character class; missing ']'\n"}),
    [](const auto& info) { return info.param.name; });

// An empty string from GlobFault means no fault. The three classes hold '[', then ']', then c and
// h; the first glob is an escaped bracket and opens no class.
TEST(GoodGlobs, QuotedOrClosedBracketsAreNoFault) {
  EXPECT_EQ(GlobFault("\\["), "");
  EXPECT_EQ(GlobFault("[[]"), "");
  EXPECT_EQ(GlobFault("[]]"), "");
  EXPECT_EQ(GlobFault("*.[ch]"), "");
}

// The files a run takes, relative to the tree, '/'-separated.
std::set<std::string> Taken(const std::string& out, const std::string& top) {
  std::set<std::string> taken;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // Skips lines that name no file below top, such as a summary.
    if (!line.starts_with(top + "/")) continue;
    // The name runs from after "top/" to the first colon in the line, so top itself may hold no
    // colon. With top "/t" and a line "/t/a.c:1" the colon is at 6, which gives substr(3, 3),
    // "a.c". A file with several lines counts once in the set.
    taken.insert(line.substr(top.size() + 1, line.find(':') - top.size() - 1));
  }
  return taken;
}

struct SelectCase {
  const char* name;
  std::vector<std::string> options;
  std::set<std::string> taken;
  std::string err;
};

class Select : public ::testing::TestWithParam<SelectCase> {};

TEST_P(Select, TakesTheFilesItShould) {
  TempTree tree;
  // Every file has the same text with one match, so only its name and place can decide whether it
  // is taken.
  for (const char* name : {"a.c", "a.h", "b.txt", "src/x.c", "src/deep/y.c", "src/deep/y.h", ".env", ".cfg/z.c"})
    tree.Write(name, "cat\n");
  const SelectCase& c = GetParam();
  std::vector<std::string> args = c.options;
  for (const std::string& a : {std::string("-n"), std::string("-v"), std::string("-R"), tree.Dir(),
                               std::string("cat"), std::string("dog")})
    args.push_back(a);
  Outcome o = RunCli(args);
  // Zero also for the glob that matched no file: that is a message on stderr, not a failure, as
  // long as the run goes on with the others.
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(Taken(o.out, tree.Dir()), c.taken) << o.out;
  EXPECT_EQ(o.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Select,
    ::testing::Values(
        SelectCase{"EveryFileButDotFiles", {}, {"a.c", "a.h", "b.txt", "src/x.c", "src/deep/y.c", "src/deep/y.h"}, ""},
        SelectCase{"Hidden", {"--hidden"},
                   {"a.c", "a.h", "b.txt", "src/x.c", "src/deep/y.c", "src/deep/y.h", ".env", ".cfg/z.c"}, ""},
        SelectCase{"RepeatedGlobsAllCount", {"-g", "*.c", "-g", "*.h"},
                   {"a.c", "a.h", "src/x.c", "src/deep/y.c", "src/deep/y.h"}, ""},
        SelectCase{"Class", {"-g", "*.[ch]"}, {"a.c", "a.h", "src/x.c", "src/deep/y.c", "src/deep/y.h"}, ""},
        SelectCase{"ExcludeOnly", {"-g", "!*.c"}, {"a.h", "b.txt", "src/deep/y.h"}, ""},
        SelectCase{"LastGlobDecides", {"-g", "*.c", "-g", "!y.*"}, {"a.c", "src/x.c"}, ""},
        SelectCase{"ExcludedDirectory", {"-g", "!deep"}, {"a.c", "a.h", "b.txt", "src/x.c"}, ""},
        SelectCase{"SlashMatchesThePath", {"-g", "src/*.c"}, {"src/x.c"}, ""},
        SelectCase{"DoubleStar", {"-g", "src/**/*.h"}, {"src/deep/y.h"}, ""},
        SelectCase{"GlobThatTookNothingIsSaid", {"-g", "*.c", "-g", "*.md"},
                   {"a.c", "src/x.c", "src/deep/y.c"}, "kav-cli: the glob '*.md' matched no file\n"}),
    [](const auto& info) { return info.param.name; });

// Ignore files, compared with what git itself says of the same tree.
struct IgnoreCase {
  const char* name;
  // The paths are relative to the top of the repository.
  std::map<std::string, std::string> ignore_files;  // path -> text
};

class Ignore : public ::testing::TestWithParam<IgnoreCase> {};

bool Git(const std::string& dir, const std::string& command) {
  // No user or system configuration: only the tree's own files count.
  const std::string line = "cd '" + dir + "' && HOME='" + dir + "' XDG_CONFIG_HOME='" + dir +
                           "' GIT_CONFIG_NOSYSTEM=1 git " + command + " >/dev/null 2>&1";
  // True only for exit status 0, which for check-ignore -q means that the path is ignored.
  return std::system(line.c_str()) == 0;
}

TEST_P(Ignore, TakesWhatGitDoesNotIgnore) {
  if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git";
  TempTree tree;
  const std::string top = tree.Path("repo");
  const std::vector<std::string> files = {"a.c", "a.o", "keep.o", "build/out.c", "build/keep.c",
                                          "src/m.c", "src/m.o", "src/gen/g.c", "src/gen/keep.c",
                                          "doc/n.md", "doc/sub/n.md", "log/x.log", "log/important.log"};
  for (const std::string& f : files) tree.Write("repo/" + f, "cat\n");
  // init runs before the ignore files are written, so that a case's own .git/info/exclude replaces
  // one that git's template may have put there.
  ASSERT_TRUE(Git(top, "init -q"));
  for (const auto& [path, text] : GetParam().ignore_files) tree.Write("repo/" + path, text);

  // git is the judge, so the table holds no expected lists. Nothing is added to the index, because
  // check-ignore does not report tracked files.
  std::set<std::string> expected;
  for (const std::string& f : files) {
    if (!Git(top, "check-ignore -q '" + f + "'")) expected.insert(f);
  }
  Outcome o = RunCli({"-n", "-v", "-R", top, "cat", "dog"});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(Taken(o.out, top), expected) << o.out;

  // From a directory below the top, the files above still count.
  Outcome below = RunCli({"-n", "-v", "-R", top + "/src", "cat", "dog"});
  std::set<std::string> expected_below;
  // The second run starts in src, so its names lack that part: "src/m.c" becomes "m.c".
  for (const std::string& f : expected)
    if (f.starts_with("src/")) expected_below.insert(f.substr(4));
  EXPECT_EQ(Taken(below.out, top + "/src"), expected_below) << below.out;

  // --no-ignore takes them all.
  Outcome all = RunCli({"--no-ignore", "-n", "-v", "-R", top, "cat", "dog"});
  // The count is enough: the ignore files and .git are dot names, which are left out without
  // --hidden, so 13 means each of the files above.
  EXPECT_EQ(Taken(all.out, top).size(), files.size()) << all.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Ignore,
    ::testing::Values(
        IgnoreCase{"NameAnywhere", {{".gitignore", "*.o\n"}}},
        IgnoreCase{"Negation", {{".gitignore", "*.o\n!keep.o\n"}}},
        IgnoreCase{"DirectoryRule", {{".gitignore", "build/\ngen/\n"}}},
        IgnoreCase{"AnchoredToItsDirectory", {{".gitignore", "/a.c\nsrc/*.o\n"}}},
        IgnoreCase{"NestedFileOverrides", {{".gitignore", "*.c\n"}, {"src/.gitignore", "!m.c\n"}}},
        IgnoreCase{"NestedDirectoryRule", {{"src/.gitignore", "gen/*\n!gen/keep.c\n"}}},
        IgnoreCase{"DoubleStar", {{".gitignore", "**/sub/*.md\nlog/**\n!log/important.log\n"}}},
        IgnoreCase{"CommentsBlanksAndTrailingSpaces", {{".gitignore", "# *.c\n\n*.md   \n\\#x\n"}}},
        IgnoreCase{"InfoExclude", {{".git/info/exclude", "*.md\n"}, {".gitignore", "!doc/n.md\n"}}},
        IgnoreCase{"ByteOrderMark", {{".gitignore", "\xEF\xBB\xBF*.log\n"}, {"src/.gitignore", "\xEF\xBB\xBFm.c\n"}}},
        IgnoreCase{"ByteOrderMarkOnlyAtTheStart", {{".gitignore", "*.o\n\xEF\xBB\xBF*.md\n"}}},
        IgnoreCase{"ManyStars", {{".gitignore", "*a*a*a*a*a*a*b\n**/d/**/d/**/d/**/d/**/d/**/d/**/d/**/d/x\n*.md\n"}}}),
    [](const auto& info) { return info.param.name; });

// A cloned tree whose .gitignore holds globs that would take a backtracking
// matcher ages against its deep paths and long names: the run ends, taking
// what git takes.
TEST(Ignore, ManyStarsAgainstDeepPathsAndLongNames) {
  TempTree tree;
  const std::string deep = Repeated("d/", 60);
  // 250 characters, and 251 with the b added, stay below the usual limit of 255 bytes for one
  // name.
  const std::string long_name = std::string(250, 'a');
  // A .git folder written by hand makes .gitignore count, so this test runs without git installed.
  tree.Write(".git/HEAD", "ref: refs/heads/main\n");
  tree.Write(".gitignore", Repeated("*a", 6) + "*b\n" + Repeated("**/d/", 8) + "x\n");
  for (const std::string& f : {deep + "x", deep + "y", long_name, long_name + "b", std::string("c.txt")})
    tree.Write(f, "cat\n");

  Outcome o = RunCli({"-n", "-v", "-R", tree.Dir(), "cat", "dog"});

  EXPECT_EQ(o.exit_code, 0) << o.err;
  // The first rule ignores only the long name that ends in b, the second only the deep path that
  // ends in x. Their near twins, and c.txt, are taken.
  EXPECT_EQ(Taken(o.out, tree.Dir()), (std::set<std::string>{deep + "y", long_name, "c.txt"})) << o.out;
}

// Outside a git work tree .gitignore means nothing; .ignore counts anywhere.
TEST(Ignore, OutsideAGitTree) {
  // No .git is made here, and that is the whole difference from the tests above.
  TempTree tree;
  tree.Write("a.o", "cat\n");
  tree.Write("b.log", "cat\n");
  tree.Write("c.txt", "cat\n");
  tree.Write(".gitignore", "*.o\n");
  tree.Write(".ignore", "*.log\n");
  Outcome o = RunCli({"-n", "-v", tree.Dir(), "cat", "dog"});
  // a.o is taken although .gitignore names it, while .ignore still keeps b.log out.
  EXPECT_EQ(Taken(o.out, tree.Dir()), (std::set<std::string>{"a.o", "c.txt"})) << o.out;
}

}  // namespace
}  // namespace kav::cli::testing
