// Letters compared without regard to case by Unicode's simple folding, as rg
// compares them: the whole line and the line streamed in pieces agree, an
// occurrence may take more or fewer bytes than its search text, and the
// foldings that are Turkish or one to many are not made.
#include "engine/text/case_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/text/match_plan.h"
#include "engine/text/pair_matcher.h"

namespace kav {
namespace {

struct FoldCase {
  const char* name;
  const char* search;
  const char* line;
  const char* expected;  // the line with every occurrence made "<>"
  int found;
  bool whole_word = false;
};

class UnicodeFolding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(UnicodeFolding, WholeAndStreamedLinesAgree) {
  const FoldCase& c = GetParam();
  PairMatcher matcher(/*slice_bytes=*/5);
  matcher.SetPlan(MatchPlan::Make({{c.search, "<>"}}, {/*case_sensitive=*/false, c.whole_word, WordRule::kUnicode}));
  std::int32_t found = 0, total_found = 0, replaced = 0, total_replaced = 0;
  const MatchCounters counters{&found, &total_found, &replaced, &total_replaced};
  EXPECT_EQ(std::string(matcher.RewriteLine(c.line, counters, {}).text), c.expected);
  EXPECT_EQ(found, c.found);

  // Streamed one byte at a time, so that every occurrence and character is
  // cut somewhere.
  const std::string line = c.line;
  std::string streamed;
  found = 0;
  const MatchHooks hooks;  // held by the matcher until End
  matcher.Start(counters, hooks, [&](std::string_view piece) { streamed += piece; });
  for (char b : line) matcher.Push(std::string_view(&b, 1));
  matcher.End();
  EXPECT_EQ(streamed, c.expected);
  EXPECT_EQ(found, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnicodeFolding,
    ::testing::Values(
        FoldCase{"AccentedCapitals", "café", "CAFÉ au lait, Café, café, cafe", "<> au lait, <>, <>, cafe", 3},
        FoldCase{"FromCapitals", "CAFÉ", "un café", "un <>", 1},
        FoldCase{"GreekSigmas", "σοφία", "ΣΟΦΊΑ σοφία ςοφία", "<> <> <>", 3},
        FoldCase{"CyrillicLongerThanItsCapital", "ⱥ", "Ⱥⱥ", "<><>", 2},
        // The Kelvin sign (three bytes) is K, the Ångström sign is Å.
        FoldCase{"SignsOfOtherLengths", "kå", "\u212A\u212B KÅ kå", "<> <> <>", 3},
        FoldCase{"CapitalSharpSIsSharpS", "straße", "STRAẞE STRASSE strasse", "<> STRASSE strasse", 1},
        // Dotted capital I and dotless small i fold only in Turkish.
        FoldCase{"DotlessIIsNoI", "ışık", "IŞIK işik ışık", "IŞIK işik <>", 1},
        FoldCase{"DottedCapitalIIsNoI", "İzmir", "izmir İZMİR İzmir", "izmir İZMİR <>", 1},
        FoldCase{"SmallIIsCapitalIOnly", "işte", "İŞTE IŞTE işte", "İŞTE <> <>", 2},
        // The long s folds into ASCII, and is still found itself.
        FoldCase{"LongSFoldsToS", "ſtop", "ſtop STOP ſTOP", "<> <> <>", 3},
        FoldCase{"WholeWordUnicodeLetters", "é", "É é-É éa", "<> <>-<> éa", 3, true},
        // Not UTF-8: ASCII letters folded, other bytes compared as they are.
        FoldCase{"LegacyBytes", "caf\xE9", "CAF\xE9 caf\xC9", "<> caf\xC9", 1}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

TEST(UnicodeFolding, CaseSensitiveComparesBytes) {
  PairMatcher matcher;
  matcher.SetPlan(MatchPlan::Make({{"café", "tea"}}, {/*case_sensitive=*/true}));
  std::int32_t found = 0, total_found = 0, replaced = 0, total_replaced = 0;
  const RewrittenLine out = matcher.RewriteLine("CAFÉ café", {&found, &total_found, &replaced, &total_replaced}, {});
  EXPECT_EQ(std::string(out.text), "CAFÉ tea");
  EXPECT_EQ(found, 1);
}

// A pair whose replacement folds as its search text does may leave a file
// as it was: the run must not take it as changed unread.
TEST(UnicodeFolding, ReplacementThatFoldsAlikeMayKeepTheText) {
  EXPECT_TRUE(MatchPlan({{"ſ", "S"}}, {/*case_sensitive=*/false}).MayKeepText());
  EXPECT_TRUE(MatchPlan({{"Éa", "éA"}}, {/*case_sensitive=*/false}).MayKeepText());
  EXPECT_FALSE(MatchPlan({{"é", "e"}}, {/*case_sensitive=*/false}).MayKeepText());
}

}  // namespace
}  // namespace kav
