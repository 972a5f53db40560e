#include "cli/options.h"

#include <gtest/gtest.h>

#include "cli/cli_window.h"
#include "engine/pair_list.h"

namespace kav::cli {
namespace {

using Args = std::vector<std::string>;

TEST(ParseOptions, DefaultsWithDirectoryAndPairs) {
  ParseResult r = ParseOptions({"dir", "a", "b", "c", ""});
  ASSERT_TRUE(r.ok()) << r.error;
  const Options& o = r.options;
  EXPECT_EQ(o.directory, "dir");
  EXPECT_EQ(o.pair_args, (Args{"a", "b", "c", ""}));
  EXPECT_EQ(o.wildcard, "*.TXT");
  EXPECT_FALSE(o.recurse || o.case_sensitive || o.whole_word || o.simulate || o.confirm);
  EXPECT_EQ(o.read_only, ReadOnlyMode::kDefault);
  EXPECT_EQ(o.verbosity, Verbosity::kNormal);
  EXPECT_TRUE(o.pair_files.empty());
}

TEST(ParseOptions, EveryOptionInShortAndLongForm) {
  for (const Args& args : {
           Args{"-R", "-c", "-W", "-n", "-i", "-v", "-p", "one", "-ptwo", "-w", "*.md",
                "--read-only=process", "dir"},
           Args{"-RcWniv", "-p", "one", "-p", "two", "-w*.md", "--read-only", "process", "dir"},
           Args{"--recurse", "--case-sensitive", "--whole-word", "--simulate", "--confirm",
                "--verbose", "--pairs", "one", "--pairs=two", "--wildcard=*.md",
                "--read-only=process", "--", "dir"},
       }) {
    ParseResult r = ParseOptions(args);
    ASSERT_TRUE(r.ok()) << r.error;
    const Options& o = r.options;
    EXPECT_TRUE(o.recurse && o.case_sensitive && o.whole_word && o.simulate && o.confirm);
    EXPECT_EQ(o.verbosity, Verbosity::kVerbose);
    EXPECT_EQ(o.pair_files, (Args{"one", "two"}));
    EXPECT_EQ(o.wildcard, "*.md");
    EXPECT_EQ(o.read_only, ReadOnlyMode::kProcess);
    EXPECT_EQ(o.directory, "dir");
    EXPECT_TRUE(o.pair_args.empty());
  }
}

TEST(ParseOptions, ReadOnlyModesAndLastVerbosityWins) {
  EXPECT_EQ(ParseOptions({"--read-only=ask", "d"}).options.read_only, ReadOnlyMode::kAsk);
  EXPECT_EQ(ParseOptions({"--read-only=skip", "d"}).options.read_only, ReadOnlyMode::kSkip);
  EXPECT_EQ(ParseOptions({"--read-only=abort", "d"}).options.read_only, ReadOnlyMode::kAbort);
  EXPECT_EQ(ParseOptions({"-v", "-q", "d"}).options.verbosity, Verbosity::kQuiet);
}

TEST(ParseOptions, EmptyPatternIsKept) {
  ParseResult r = ParseOptions({"-w", "", "d"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.options.wildcard, "");
}

// After DIRECTORY nothing is an option, so search texts may begin with '-'.
TEST(ParseOptions, OptionsEndAtDirectory) {
  ParseResult r = ParseOptions({"dir", "-n", "--x", "-", "-v"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_FALSE(r.options.simulate);
  EXPECT_EQ(r.options.verbosity, Verbosity::kNormal);
  EXPECT_EQ(r.options.pair_args, (Args{"-n", "--x", "-", "-v"}));

  ParseResult dash = ParseOptions({"--", "-dir", "a", "b"});
  ASSERT_TRUE(dash.ok()) << dash.error;
  EXPECT_EQ(dash.options.directory, "-dir");
}

TEST(ParseOptions, HelpAndVersionNeedNoDirectory) {
  EXPECT_TRUE(ParseOptions({"-h"}).options.help);
  EXPECT_TRUE(ParseOptions({"--help"}).options.help);
  ParseResult v = ParseOptions({"--version"});
  EXPECT_TRUE(v.ok());
  EXPECT_TRUE(v.options.version);
}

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
        BadCase{"NoArguments", {}, "missing DIRECTORY"},
        BadCase{"OnlyOptions", {"-n", "-R"}, "missing DIRECTORY"},
        BadCase{"EmptyDirectory", {"", "a", "b"}, "DIRECTORY is empty"},
        BadCase{"UnknownShort", {"-x", "d"}, "unknown option '-x'"},
        BadCase{"UnknownInGroup", {"-Rz", "d"}, "unknown option '-z'"},
        BadCase{"UnknownLong", {"--frobnicate", "d"}, "unknown option '--frobnicate'"},
        BadCase{"FlagWithValue", {"--simulate=yes", "d"}, "--simulate takes no value"},
        BadCase{"PairsWithoutValue", {"-p"}, "-p needs a value"},
        BadCase{"WildcardWithoutValue", {"--wildcard"}, "--wildcard needs a value"},
        BadCase{"ReadOnlyBadMode", {"--read-only=maybe", "d"}, "ask, process, skip or abort"},
        BadCase{"ReadOnlyWithoutValue", {"--read-only"}, "--read-only needs a value"},
        BadCase{"OddPairs", {"d", "a", "b", "c"}, "'c' has no replacement"},
        BadCase{"OptionAfterDirectory", {"d", "a", "b", "-n"}, "options go before DIRECTORY"},
        BadCase{"LineBreakInSearch", {"d", "a\nb", "c"}, "line break"},
        BadCase{"CarriageReturnInReplacement", {"d", "a", "b\r"}, "line break"},
        // 33 characters: the engine would cut it to 32 and match other names.
        BadCase{"PatternTooLong", {"-w", "*.abcdefghijklmnopqrstuvwxyz01234", "d"},
                "longer than 32"},
        BadCase{"PatternWithSlash", {"-w", "sub/*.txt", "d"}, "holds a '/'"}),
    [](const auto& info) { return info.param.name; });

TEST(ParseOptions, PatternOf32CharactersCountsCharactersNotBytes) {
  std::string pattern = "*.";
  for (int i = 0; i < 30; ++i) pattern += "\xC3\xA9";  // é, two bytes each
  ParseResult r = ParseOptions({"-w", pattern, "d"});
  EXPECT_TRUE(r.ok()) << r.error;
}

// The pair text handed to the engine must hold exactly the given lines by
// the editor's line count rule, an empty last replacement included.
TEST(PairText, HoldsExactlyTheGivenLines) {
  for (const Args& lines : {Args{}, Args{"a", "b"}, Args{"a", ""}, Args{"", ""},
                            Args{"a", "b", "c", ""}, Args{"a", "", "", "d"}}) {
    std::string text = BuildPairText(lines);
    EXPECT_EQ(PairList::CountLines(text), static_cast<std::int32_t>(lines.size())) << text;
    EXPECT_EQ(SplitPairLines(text), lines);
  }
}

TEST(PairText, SplitFollowsTheLineCountRule) {
  EXPECT_EQ(SplitPairLines(""), Args{});
  EXPECT_EQ(SplitPairLines("a"), Args{"a"});
  EXPECT_EQ(SplitPairLines("a\n"), Args{"a"});
  EXPECT_EQ(SplitPairLines("a\n\n"), (Args{"a", ""}));
  EXPECT_EQ(SplitPairLines("a\nb\n\n"), (Args{"a", "b", ""}));
  EXPECT_EQ(SplitPairLines("\n"), Args{""});
}

TEST(Excerpt, ShowsTheChangeWithContextAndVisibleControlBytes) {
  std::string head(100, 'h');
  std::string tail(100, 't');
  LineExcerpt e = ExcerptOfChange(head + "cat\x1b" + tail, head + "dog\x1b" + tail, false);
  EXPECT_EQ(e.before, "..." + std::string(40, 'h') + "cat\\x1b" + std::string(39, 't') + "...");
  EXPECT_EQ(e.after, "..." + std::string(40, 'h') + "dog\\x1b" + std::string(39, 't') + "...");

  LineExcerpt marked = ExcerptOfChange("x x", "x y", true);
  EXPECT_EQ(marked.before, "x \033[7mx\033[0m");
  EXPECT_EQ(marked.after, "x \033[7my\033[0m");

  // A removal: nothing changed is shown twice.
  LineExcerpt removed = ExcerptOfChange("abcabc", "abc", false);
  EXPECT_EQ(removed.before, "abcabc");
  EXPECT_EQ(removed.after, "abc");
}

TEST(Excerpt, CutsAHugeReplacement) {
  std::string big(10000, 'r');
  LineExcerpt e = ExcerptOfChange("a x b", "a " + big + " b", false);
  EXPECT_EQ(e.before, "a x b");
  EXPECT_EQ(e.after, "a " + std::string(160, 'r') + "... b");
}

}  // namespace
}  // namespace kav::cli
