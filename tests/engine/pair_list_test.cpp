#include "engine/run/pair_list.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/text/pairs_file.h"
#include "engine/text/utf8.h"
#include "platform/fault_env.h"
#include "scratch_dir.h"
#include "scripted_window.h"

namespace kav {
namespace {

struct LineCountCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

class PairListLineCount : public ::testing::TestWithParam<LineCountCase> {};

// The editor, the count and the split all follow the one rule.
TEST_P(PairListLineCount, FollowsTheLineCountRule) {
  const LineCountCase& c = GetParam();
  const auto count = static_cast<std::int32_t>(c.lines.size());
  testing::ScriptedWindow window;
  window.SetPairs(c.text);
  PairList pairs(window);
  EXPECT_EQ(pairs.LineCount(), count);
  EXPECT_EQ(pairs.PairCount(), count / 2);
  EXPECT_EQ(PairList::CountLines(c.text), count);
  EXPECT_EQ(PairList::SplitLines(c.text), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PairListLineCount,
    ::testing::Values(LineCountCase{"Nothing", "", {}}, LineCountCase{"OneLine", "a", {"a"}},
                      LineCountCase{"OneLineBreak", "a\n", {"a"}},
                      LineCountCase{"TwoLines", "a\nb", {"a", "b"}},
                      LineCountCase{"TwoLinesBreak", "a\nb\n", {"a", "b"}},
                      LineCountCase{"EmptyReplacement", "a\n\n", {"a", ""}},
                      LineCountCase{"TwoBreaksAtEnd", "a\nb\n\n", {"a", "b", ""}},
                      LineCountCase{"ThreeLines", "a\nb\nc", {"a", "b", "c"}},
                      LineCountCase{"OnlyABreak", "\n", {""}}),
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

// A byte order mark at the start is no part of the first text, as an
// ignore file's is no part of its first rule; one further on is text.
TEST(PairsFile, ReadPassesOverAByteOrderMarkAtTheStart) {
  EXPECT_EQ(PairsTextFromFile("\xEF\xBB\xBF" "foo\r\nbar"), "foo\nbar");
  EXPECT_EQ(PairsTextFromFile("\xEF\xBB\xBF\xEF\xBB\xBF" "a"), "\xEF\xBB\xBF" "a");
  EXPECT_EQ(PairsTextFromFile("a\n\xEF\xBB\xBF" "b"), "a\n\xEF\xBB\xBF" "b");
  EXPECT_EQ(PairsTextFromFile("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(WithoutBom("\xEF\xBB\xBF" "*.log"), "*.log");
}

TEST(PairsFile, WriteUsesCrLfAndAddsNothing) {
  EXPECT_EQ(PairsFileFromText("a\nb"), "a\r\nb");
  EXPECT_EQ(PairsFileFromText("a\n\n"), "a\r\n\r\n");
  EXPECT_EQ(PairsFileFromText(""), "");
  // A text that begins with the mark keeps it through a file.
  EXPECT_EQ(PairsFileFromText("\xEF\xBB\xBF" "a"), "\xEF\xBB\xBF\xEF\xBB\xBF" "a");
  for (std::string text : {"a\nb", "a\n\n", "\xe9t\xe9\n\x01", "\xEF\xBB\xBF" "a\nb"}) {
    EXPECT_EQ(PairsTextFromFile(PairsFileFromText(text)), text);
  }
}

// Both front ends read pairs files through the platform layer.
TEST(PairsFile, ReadGoesThroughTheEnvAndFollowsALink) {
  testing::ScratchDir dir;
  // Longer than one read, so the second read can be made to fail.
  const std::string bytes = std::string(70000, 'a') + "\r\nb" + std::string("\0c", 2);
  testing::WriteBytes(dir / "p.TXT", bytes);
#ifdef _WIN32
  const std::string named = dir / "p.TXT";  // a link there needs a privilege
#else
  ASSERT_EQ(::symlink((dir / "p.TXT").c_str(), (dir / "link.TXT").c_str()), 0);
  const std::string named = dir / "link.TXT";
#endif

  FaultInjectingEnv env;
  EXPECT_EQ(ReadPairsFile(env, named, 70003), bytes.substr(0, 70003));
  EXPECT_EQ(env.Calls(FaultOp::kOpenForRead), 1);
  EXPECT_THROW(ReadPairsFile(env, dir / "p.TXT", 70002), EInvalidOperation);

  env.FailNth(FaultOp::kRead, env.Calls(FaultOp::kRead) + 2, EIO);
  try {
    ReadPairsFile(env, dir / "p.TXT", 1 << 20);
    ADD_FAILURE() << "the failed read went unnoticed";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + (dir / "p.TXT"));
  }
  EXPECT_THROW(ReadPairsFile(env, dir.path(), 1 << 20), EFOpenError);
}

}  // namespace
}  // namespace kav
