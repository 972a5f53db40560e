/*
 * Checks how ParseOptions turns an argument list into Options or an error, and how ExcerptOfChange
 * shortens a changed line for display. The parser tests pass arguments without a program name and
 * look at the fields of the result; refused command lines sit in a table of BadCase rows that one
 * parameterized test runs through. The excerpt tests build lines of known length, so the expected
 * strings show exactly where context is cut. No test here touches a file, and none depends on
 * another.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/cli_window.h"
#include "engine/run/pair_list.h"

namespace kav::cli {
namespace {

using Args = std::vector<std::string>;

// The first plain argument becomes the directory and the rest stay in order as pair texts. The
// empty last one must survive: it is the replacement for "c", and dropping it would leave an odd
// count.
TEST(ParseOptions, DefaultsWithPathAndPairs) {
  ParseResult r = ParseOptions({"dir", "a", "b", "c", ""});
  ASSERT_TRUE(r.ok()) << r.error;
  const Options& o = r.options;
  EXPECT_EQ(o.directory, "dir");
  EXPECT_EQ(o.pair_args, (Args{"a", "b", "c", ""}));
  EXPECT_TRUE(o.globs.empty());
  EXPECT_TRUE(o.case_sensitive);
  EXPECT_FALSE(o.recurse || o.whole_word || o.simulate || o.confirm || o.binary || o.hidden || o.no_ignore);
  EXPECT_EQ(o.read_only, ReadOnlyMode::kDefault);
  EXPECT_EQ(o.verbosity, Verbosity::kNormal);
  EXPECT_TRUE(o.pair_files.empty());
}

// The rows spell one set of options in four ways: apart, grouped as in -RiwnQv, with the value
// attached or as the next argument, and before or after the path. All must meet the same
// expectations, so an option added to one row has to be added to the others.
TEST(ParseOptions, EveryOptionInShortAndLongFormAnywhereBeforeDoubleDash) {
  for (const Args& args : {
           Args{"-R", "-i", "-W", "-n", "-Q", "-v", "-p", "one", "-ptwo", "-g", "*.md", "-g!b*",
                "--read-only=process", "--binary", "--hidden", "--no-ignore", "dir"},
           Args{"-RiwnQv", "-p", "one", "-p", "two", "-g*.md", "-g", "!b*", "--read-only", "process", "dir",
                "--binary", "--hidden", "--no-ignore"},
           Args{"dir", "--recurse", "--ignore-case", "--word-regexp", "--simulate", "--confirm",
                "--verbose", "--pairs", "one", "--pairs=two", "--glob=*.md", "--glob", "!b*",
                "--read-only=process", "--binary", "--hidden", "--no-ignore", "--"},
           Args{"dir", "--whole-word", "-RinQv", "-pone", "-ptwo", "--glob", "*.md", "--glob=!b*",
                "--read-only=process", "--binary", "--hidden", "--no-ignore"},
       }) {
    ParseResult r = ParseOptions(args);
    ASSERT_TRUE(r.ok()) << r.error;
    const Options& o = r.options;
    EXPECT_TRUE(o.recurse && o.whole_word && o.simulate && o.confirm && o.binary && o.hidden && o.no_ignore);
    EXPECT_FALSE(o.case_sensitive);
    EXPECT_EQ(o.verbosity, Verbosity::kVerbose);
    // Repeated options collect their values in command-line order, whichever spelling each one
    // used.
    EXPECT_EQ(o.pair_files, (Args{"one", "two"}));
    EXPECT_EQ(o.globs, (Args{"*.md", "!b*"}));
    EXPECT_EQ(o.read_only, ReadOnlyMode::kProcess);
    EXPECT_EQ(o.directory, "dir");
    EXPECT_TRUE(o.pair_args.empty());
  }
}

TEST(ParseOptions, LastCaseOptionWins) {
  EXPECT_FALSE(ParseOptions({"-c", "-i", "d"}).options.case_sensitive);
  EXPECT_TRUE(ParseOptions({"-i", "-c", "d"}).options.case_sensitive);
}

TEST(ParseOptions, ReadOnlyModesAndLastVerbosityWins) {
  EXPECT_EQ(ParseOptions({"--read-only=ask", "d"}).options.read_only, ReadOnlyMode::kAsk);
  EXPECT_EQ(ParseOptions({"--read-only=skip", "d"}).options.read_only, ReadOnlyMode::kSkip);
  EXPECT_EQ(ParseOptions({"--read-only=abort", "d"}).options.read_only, ReadOnlyMode::kAbort);
  EXPECT_EQ(ParseOptions({"-v", "-q", "d"}).options.verbosity, Verbosity::kQuiet);
}

// -w is grep's and rg's whole word, and takes no pattern.
TEST(ParseOptions, WordRegexpTakesNoValue) {
  ParseResult r = ParseOptions({"-w", "d", "a", "b"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.options.whole_word);
  // Had -w taken a value, "d" would be gone and "a" would be the directory.
  EXPECT_EQ(r.options.directory, "d");
}

// Options are found between the pairs too; after "--" nothing is an option,
// so texts may begin with '-'.
TEST(ParseOptions, DoubleDashEndsTheOptions) {
  // The six texts left make three pairs, a to b, -v to --x and - to --. Their number must stay
  // even, since an odd count is refused. The second "--" is a plain text, as only the first one
  // ends the options.
  ParseResult r = ParseOptions({"dir", "a", "-n", "b", "--", "-v", "--x", "-", "--"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.options.simulate);
  EXPECT_EQ(r.options.verbosity, Verbosity::kNormal);
  EXPECT_EQ(r.options.pair_args, (Args{"a", "b", "-v", "--x", "-", "--"}));

  ParseResult dash = ParseOptions({"--", "-dir", "a", "b"});
  ASSERT_TRUE(dash.ok()) << dash.error;
  EXPECT_EQ(dash.options.directory, "-dir");
}

TEST(ParseOptions, HelpAndVersionNeedNoPath) {
  EXPECT_TRUE(ParseOptions({"-h"}).options.help);
  EXPECT_TRUE(ParseOptions({"--help"}).options.help);
  ParseResult v = ParseOptions({"--version"});
  EXPECT_TRUE(v.ok());
  EXPECT_TRUE(v.options.version);
}

// One refused command line. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores; message_part need only occur somewhere in the error.
struct BadCase {
  const char* name;
  Args args;
  const char* message_part;
};

class ParseOptionsRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(ParseOptionsRefuses, WithAMessageNamingTheFault) {
  ParseResult r = ParseOptions(GetParam().args);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find(GetParam().message_part), std::string::npos) << r.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseOptionsRefuses,
    ::testing::Values(
        BadCase{"NoArguments", {}, "missing PATH"},
        BadCase{"OnlyOptions", {"-n", "-R"}, "missing PATH"},
        BadCase{"EmptyPath", {"", "a", "b"}, "PATH is empty"},
        BadCase{"UnknownShort", {"-x", "d"}, "unknown option '-x'"},
        BadCase{"UnknownInGroup", {"-Rz", "d"}, "unknown option '-z'"},
        BadCase{"UnknownLong", {"--frobnicate", "d"}, "unknown option '--frobnicate'"},
        BadCase{"FlagWithValue", {"--simulate=yes", "d"}, "--simulate takes no value"},
        BadCase{"PairsWithoutValue", {"-p"}, "-p needs a value"},
        BadCase{"GlobWithoutValue", {"--glob"}, "--glob needs a value"},
        BadCase{"WildcardIsGone", {"--wildcard=*.txt", "d"}, "unknown option '--wildcard'"},
        BadCase{"ReadOnlyBadMode", {"--read-only=maybe", "d"}, "ask, process, skip or abort"},
        BadCase{"ReadOnlyWithoutValue", {"--read-only"}, "--read-only needs a value"},
        BadCase{"OddPairs", {"d", "a", "b", "c"}, "'c' has no replacement"},
        BadCase{"DashTextBeforeDoubleDash", {"d", "-a", "b"},
                "unknown option '-a' (a text beginning with '-' goes after '--')"},
        BadCase{"LineBreakInSearch", {"d", "a\nb", "c"}, "line break"},
        BadCase{"CarriageReturnInReplacement", {"d", "a", "b\r"}, "line break"},
        BadCase{"WordRegexpWithValue", {"--word-regexp=yes", "d"}, "--word-regexp takes no value"}),
    [](const auto& info) { return info.param.name; });

// No length limit: a glob is matched whole.
TEST(ParseOptions, LongGlobIsKeptWhole) {
  // The glob is 62 bytes long, 2 for "*." and 60 for the thirty letters.
  std::string glob = "*.";
  for (int i = 0; i < 30; ++i) glob += "\xC3\xA9";  // é, two bytes each
  ParseResult r = ParseOptions({"-g", glob, "d"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.options.globs, Args{glob});
}

TEST(Excerpt, ShowsTheChangeWithContextAndVisibleControlBytes) {
  std::string head(100, 'h');
  std::string tail(100, 't');
  LineExcerpt e = ExcerptOfChange(head + "cat\x1b" + tail, head + "dog\x1b" + tail, false);
  // The escape byte is the same in both lines, so it belongs to the context after the change. It
  // counts as one of the 40 bytes though it is shown as four characters, which leaves room for 39
  // t.
  EXPECT_EQ(e.before, "..." + std::string(40, 'h') + "cat\\x1b" + std::string(39, 't') + "...");
  EXPECT_EQ(e.after, "..." + std::string(40, 'h') + "dog\\x1b" + std::string(39, 't') + "...");

  LineExcerpt marked = ExcerptOfChange("x x", "x y", true);
  // With the last argument true, only the part that differs is wrapped in the terminal codes for
  // reverse video and reset; the common "x " stays outside.
  EXPECT_EQ(marked.before, "x \033[7mx\033[0m");
  EXPECT_EQ(marked.after, "x \033[7my\033[0m");

  // A removal: nothing changed is shown twice.
  LineExcerpt removed = ExcerptOfChange("abcabc", "abc", false);
  // "abc" is both the common start and the common end of the two lines. Counted on both sides, its
  // three characters would appear twice in the shorter line.
  EXPECT_EQ(removed.before, "abcabc");
  EXPECT_EQ(removed.after, "abc");
}

// 40 bytes of context are kept on each side; "..." stands only for more than
// 8 characters cut, and never splits a character.
TEST(Excerpt, CutsContextOnlyWhereMoreThanEightCharactersGo) {
  // With 48 bytes a cut to 40 would drop just 8, so all are shown; with 49 it drops 9, and "..."
  // takes their place.
  for (const auto& [side, shown] : std::vector<std::pair<std::size_t, std::string>>{
           {48, std::string(48, 's')}, {49, std::string(40, 's') + "..."}}) {
    const std::string text(side, 's');
    LineExcerpt e = ExcerptOfChange(text + "x" + text, text + "y" + text, false);
    std::string left = shown;
    // shown is written for the right side, where the dots come last; on the left they go in front.
    if (left.ends_with("...")) left = "..." + left.substr(0, left.size() - 3);
    EXPECT_EQ(e.before, left + "x" + shown) << side;
  }
  std::string euros;
  for (int i = 0; i < 30; ++i) euros += "\u20ac";  // 3 bytes each
  LineExcerpt e = ExcerptOfChange(euros + "x", euros + "y", false);
  std::string kept;
  // The 30 characters take 90 bytes, so 40 bytes back from the change is offset 50, inside the
  // character that starts at 48. The cut moves back to that start and keeps 42 bytes, which is 14
  // characters.
  for (int i = 0; i < 14; ++i) kept += "\u20ac";
  EXPECT_EQ(e.before, "..." + kept + "x");
}

// The changed part has a limit of its own: 160 of the 10000 bytes are shown, then "...". The short
// context on both sides stays whole.
TEST(Excerpt, CutsAHugeReplacement) {
  std::string big(10000, 'r');
  LineExcerpt e = ExcerptOfChange("a x b", "a " + big + " b", false);
  EXPECT_EQ(e.before, "a x b");
  EXPECT_EQ(e.after, "a " + std::string(160, 'r') + "... b");
}

}  // namespace
}  // namespace kav::cli
