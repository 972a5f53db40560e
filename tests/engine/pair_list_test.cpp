#include "engine/pair_list.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/pairs_file.h"
#include "scripted_window.h"

namespace kav {
namespace {

struct LineCountCase {
  const char* name;
  std::string text;
  int lines;
};

class PairListLineCount : public ::testing::TestWithParam<LineCountCase> {};

TEST_P(PairListLineCount, FollowsTheLineCountRule) {
  testing::ScriptedWindow window;
  window.SetPairs(GetParam().text);
  PairList pairs(window);
  EXPECT_EQ(pairs.LineCount(), GetParam().lines);
  EXPECT_EQ(pairs.PairCount(), GetParam().lines / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PairListLineCount,
    ::testing::Values(LineCountCase{"Nothing", "", 0}, LineCountCase{"OneLine", "a", 1},
                      LineCountCase{"OneLineBreak", "a\n", 1},
                      LineCountCase{"TwoLines", "a\nb", 2},
                      LineCountCase{"TwoLinesBreak", "a\nb\n", 2},
                      LineCountCase{"EmptyReplacement", "a\n\n", 2},
                      LineCountCase{"TwoBreaksAtEnd", "a\nb\n\n", 3},
                      LineCountCase{"ThreeLines", "a\nb\nc", 3},
                      LineCountCase{"OnlyABreak", "\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PairList, ReadsLinesOfPairsAndEmptyBeyondTheEnd) {
  testing::ScriptedWindow window;
  window.SetPairs("cat\ndog\n\n\n");
  PairList pairs(window);
  EXPECT_EQ(pairs.PairCount(), 2);  // "cat" / "dog", then an empty pair
  EXPECT_EQ(pairs.SearchTextOf(0), "cat");
  EXPECT_EQ(pairs.ReplacementOf(0), "dog");
  EXPECT_EQ(pairs.SearchTextOf(1), "");
  EXPECT_EQ(pairs.ReplacementOf(7), "");
}

TEST(PairList, ReadsLongLinesWholeAndKeepsBlanks) {
  // Lines longer than 4096 characters are never cut.
  std::string longer(5000, 'x');
  longer.back() = 'y';
  testing::ScriptedWindow window;
  window.SetPairs(" \t" + longer + "\n" + longer + " ");
  PairList pairs(window);
  EXPECT_EQ(pairs.SearchTextOf(0), " \t" + longer);
  EXPECT_EQ(pairs.ReplacementOf(0), longer + " ");
}

TEST(PairList, SeesEveryChangeOfTheEditor) {
  testing::ScriptedWindow window;
  window.SetPairs("a\nb");
  PairList pairs(window);
  EXPECT_EQ(pairs.SearchTextOf(0), "a");
  window.SetPairs("c\nd\ne\nf");
  EXPECT_EQ(pairs.PairCount(), 2);
  EXPECT_EQ(pairs.SearchTextOf(0), "c");
  EXPECT_EQ(pairs.ReplacementOf(1), "f");
}

TEST(PairsFile, ReadAdjustsLineBreaksAndStopsAtNul) {
  EXPECT_EQ(PairsTextFromFile("a\r\nb\rc\nd"), "a\nb\nc\nd");
  EXPECT_EQ(PairsTextFromFile("a\n\rb"), "a\n\nb");  // LF CR is two breaks
  EXPECT_EQ(PairsTextFromFile("a\r\r\nb"), "a\n\nb");
  EXPECT_EQ(PairsTextFromFile(std::string("ab\ncd\0ef\n", 9)), "ab\ncd");
  EXPECT_EQ(PairsTextFromFile("x\x1ay\xff"), "x\x1ay\xff");
}

TEST(PairsFile, WriteUsesCrLfAndAddsNothing) {
  EXPECT_EQ(PairsFileFromText("a\nb"), "a\r\nb");
  EXPECT_EQ(PairsFileFromText("a\n\n"), "a\r\n\r\n");
  EXPECT_EQ(PairsFileFromText(""), "");
  for (std::string text : {"a\nb", "a\n\n", "\xe9t\xe9\n\x01"}) {
    EXPECT_EQ(PairsTextFromFile(PairsFileFromText(text)), text);
  }
}

}  // namespace
}  // namespace kav
