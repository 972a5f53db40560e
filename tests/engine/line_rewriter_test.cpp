/*
 * Checks how a line is rewritten from a list of search and replacement pairs: matching, whole-word
 * rules, confirmation, counters and overflow. Each test builds its own Rig, puts the pairs and
 * options on a window double, sends a line through the rewriter, then compares the returned text
 * with the counters in the shared RunState. Two parameterized tables cover the default and Unicode
 * word rules, and single tests cover behaviour that depends on a sequence of answers or calls. A
 * randomized test at the end compares the rewriter with a separate plain implementation.
 */
#include "engine/run/line_rewriter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/run/pair_list.h"
#include "engine/run/run_state.h"
#include "plain_reference.h"
#include "scripted_window.h"

namespace kav {
namespace {

using testing::ScriptedWindow;

// One line through the rewriter, with the window double supplying options.
struct Rig {
  // Members are initialized in declaration order, so state, window and pairs must stay above
  // rewriter, which is built from all three.
  RunState state;
  ScriptedWindow window;
  PairList pairs{window};
  LineRewriter rewriter{state, window, pairs};

  // Line number and path are fixed, and the confirmation test expects to see exactly these values.
  // The state lives in the Rig, so a second call on the same Rig starts from whatever the first
  // one left, such as a cleared ConfirmEach.
  std::string Rewrite(const std::string& line, bool* changed = nullptr) {
    RewrittenLine r = rewriter.RewriteLine(line, 1, "/d/f.txt");
    if (changed) *changed = r.changed;
    return std::string(r.text);
  }
};

struct RewriteCase {
  // Becomes the last part of the generated test name, so it has to be unique within its table and
  // made of letters and digits.
  const char* name;
  // Editor text in which lines alternate between search and replacement: "a\nb\nb\nc" means a to
  // b, then b to c.
  std::string pairs;
  bool case_sensitive;
  bool whole_word;
  std::string line;
  std::string expected;
  // Stands for both found and replaced counts, which are equal here because no row turns
  // confirmation on.
  int found;
};

class LineRewriterTable : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(LineRewriterTable, RewritesAndCounts) {
  const RewriteCase& c = GetParam();
  Rig rig;
  rig.window.SetPairs(c.pairs);
  rig.window.case_sensitive = c.case_sensitive;
  rig.window.whole_word = c.whole_word;
  bool changed = false;
  EXPECT_EQ(rig.Rewrite(c.line, &changed), c.expected);
  EXPECT_EQ(changed, c.found > 0);
  EXPECT_EQ(rig.state.FoundInFile, c.found);
  EXPECT_EQ(rig.state.ReplacedInFile, c.found);
  EXPECT_EQ(rig.state.TotalFound, c.found);
  EXPECT_EQ(rig.state.TotalReplaced, c.found);
  // The label stays empty when nothing was replaced; it does not show "0".
  EXPECT_EQ(rig.window.Label(RunLabel::LTotalReplaced), c.found ? std::to_string(c.found) : "");
}

// Pairs run one after another over the whole line: "ab" becomes "bb" with one hit, then "cc" with
// two more, giving 3. Within a pair the search goes on after the inserted text, so "aba" with a to
// aa ends as "aabaa". The whole-word check does look at inserted text: in "--" the first dash
// becomes q, and that letter then blocks the second. Rows with NUL bytes pass an explicit length,
// since a plain literal would end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, LineRewriterTable,
    ::testing::Values(
        RewriteCase{"IgnoresCase", "cat\ndog", false, false, "Cat concat CAT", "dog condog dog", 3},
        RewriteCase{"WholeWordFindsEveryWholeWord", "cat\ndog", false, true, "Cat concat CAT",
                    "dog concat dog", 2},
        RewriteCase{"WholeWordPassesOverInnerFirst", "cat\ndog", false, true, "concat cat",
                    "concat dog", 1},
        RewriteCase{"CaseSensitive", "cat\ndog", true, false, "Cat cat", "Cat dog", 1},
        RewriteCase{"NoOverlap", "aa\nb", false, false, "aaaa", "bb", 2},
        RewriteCase{"NoOverlapOdd", "aa\nb", false, false, "aaa", "ba", 1},
        RewriteCase{"InsertedTextNotSearchedAgain", "a\naa", false, false, "aba", "aabaa", 2},
        RewriteCase{"LaterPairSeesEarlierResult", "a\nb\nb\nc", false, false, "ab", "cc", 3},
        RewriteCase{"EmptyReplacementRemoves", "x\n\n", false, false, "axbxc", "abc", 2},
        RewriteCase{"EmptySearchNeverFound", "\nz\na\nb", false, false, "xyz", "xyz", 0},
        RewriteCase{"UnderscoreIsNoWordCharacter", "cat\ndog", false, true, "my_cat", "my_dog", 1},
        RewriteCase{"AccentedNeighbourIsNoWordCharacter", "cat\ndog", false, true, "cat\xe9", "dog\xe9", 1},
        RewriteCase{"DigitAndLetterNeighbours", "cat\ndog", false, true, "cat9 Xcat", "cat9 Xcat", 0},
        RewriteCase{"EdgesOfTheLine", "cat\ndog", false, true, "cat", "dog", 1},
        RewriteCase{"OnlyAsciiLettersFold", "\xe9t\xe9\nX", false, false, "\xc9T\xc9 \xe9T\xe9", "\xc9T\xc9 X", 1},
        RewriteCase{"ReplacementKeepsItsCase", "abc\nXyZ", false, false, "ABC abc", "XyZ XyZ", 2},
        RewriteCase{"WholeWordSeesInsertedText", "a\nb\nc\nd", false, true, "a c", "b d", 2},
        RewriteCase{"WholeWordSeesInsertedLetter", "-\nq", false, true, "--", "q-", 1},
        RewriteCase{"NulAndLfAreOrdinary", std::string("\0\n-", 3), false, false,
                    std::string("a\0b\nc\0", 6), "a-b\nc-", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The command line's word rule: Unicode letters and digits (from UTF-8) and
// '_' are word characters; bytes that are no UTF-8 are not.
struct WordCase {
  const char* name;
  std::string line;
  std::string expected;
  int found;
};

class UnicodeWordRule : public ::testing::TestWithParam<WordCase> {};

TEST_P(UnicodeWordRule, WholeWordOnly) {
  const WordCase& c = GetParam();
  Rig rig;
  // The rule is a field of the state, not a window option, so it is set separately from the two
  // flags below.
  rig.state.WordCharacters = WordRule::kUnicode;
  rig.window.SetPairs("na\nX\nbuf_len\nB");
  rig.window.case_sensitive = true;
  rig.window.whole_word = true;
  EXPECT_EQ(rig.Rewrite(c.line), c.expected);
  EXPECT_EQ(rig.state.FoundInFile, c.found);
}

// Neighbours are judged as decoded characters, not bytes. The euro sign before "na" is a symbol
// and lets it match, while an accented letter blocks it. In "\xC3\xA9\xA9na" the first two bytes
// form a letter, but the byte touching "na" is a stray continuation, so the word is still
// replaced.
INSTANTIATE_TEST_SUITE_P(
    Table, UnicodeWordRule,
    ::testing::Values(
        WordCase{"UnderscoreJoinsWords", "buf_len buf_len_max my_buf_len (buf_len)", "B buf_len_max my_buf_len (B)", 2},
        WordCase{"DigitsJoinWords", "na1 2na na", "na1 2na X", 1},
        WordCase{"AccentedLetterAfter", "na\xC3\xAFve na", "na\xC3\xAFve X", 1},
        WordCase{"AccentedLetterBefore", "\xC3\xA9na \xE2\x82\xACna", "\xC3\xA9na \xE2\x82\xACX", 1},
        WordCase{"GreekAndCjkLetters", "\xCE\xB1na na\xE4\xB8\xAD", "\xCE\xB1na na\xE4\xB8\xAD", 0},
        WordCase{"NonAsciiDigit", "na\xD9\xA3", "na\xD9\xA3", 0},  // Arabic-Indic three
        WordCase{"InvalidBytesAreNoWord", "\xC3na na\xA9 \xFFna", "\xC3X X\xA9 \xFFX", 3},
        WordCase{"StrayContinuationAfterALetter", "\xC3\xA9\xA9na", "\xC3\xA9\xA9X", 1},
        WordCase{"PunctuationAndSymbols", "na\xE2\x80\x94na\xC2\xA0na", "X\xE2\x80\x94X\xC2\xA0X", 3},
        WordCase{"LetterEndsTheInsertedText", "\xC3\xA9 na", "\xC3\xA9 X", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A letter whose bytes straddle an inserted replacement and the rest of the
// line is still one letter: the second "x" follows "é" once the first is
// replaced by its lead byte.
TEST(LineRewriter, UnicodeWordBeforeSpansTheInsertedText) {
  Rig rig;
  rig.state.WordCharacters = WordRule::kUnicode;
  rig.window.SetPairs("x\n\xC3");
  rig.window.whole_word = true;
  rig.window.case_sensitive = true;
  // The first x matches because the \xA9 after it is not valid UTF-8 on its own. Its replacement
  // \xC3 then joins that \xA9 into a letter, which blocks the second x.
  EXPECT_EQ(rig.Rewrite("x\xA9x"), "\xC3\xA9x");
  EXPECT_EQ(rig.state.FoundInFile, 1);
}

TEST(LineRewriter, FoldCaseAndIsWholeWord) {
  // Folding goes to upper case and touches ASCII letters only; passing true, for case-sensitive,
  // returns the text as it was.
  EXPECT_EQ(LineRewriter::FoldCase("aZ\xe9_1", false), "AZ\xe9_1");
  EXPECT_EQ(LineRewriter::FoldCase("aZ", true), "aZ");
  // Positions count from 1 and in bytes: in "a cat" the word starts at 3 and is 3 long.
  EXPECT_TRUE(LineRewriter::IsWholeWord("a cat", 3, 3));
  EXPECT_FALSE(LineRewriter::IsWholeWord("acat", 2, 3));
  EXPECT_FALSE(LineRewriter::IsWholeWord("cats", 1, 3));
  EXPECT_TRUE(LineRewriter::IsWholeWord("cat", 1, 3));
  EXPECT_TRUE(LineRewriter::IsWholeWord("my_cat", 4, 3));
  EXPECT_FALSE(LineRewriter::IsWholeWord("my_cat", 4, 3, WordRule::kUnicode));
  EXPECT_FALSE(LineRewriter::IsWholeWord("\xC3\xA9t\xC3\xA9", 3, 1, WordRule::kUnicode));
}

TEST(LineRewriter, ConfirmNoThenYes) {
  Rig rig;
  rig.window.SetPairs("x\ny");
  rig.state.ConfirmEach = true;
  // The double hands out these answers in order, one per question.
  rig.window.confirm_answers = {mrNo, mrYes};
  EXPECT_EQ(rig.Rewrite("x x"), "x y");
  ASSERT_EQ(rig.window.confirm_calls.size(), 2u);
  EXPECT_EQ(rig.window.confirm_calls[0].before, "x x");
  EXPECT_EQ(rig.window.confirm_calls[0].after, "y x");
  EXPECT_EQ(rig.window.confirm_calls[1].before, "x x");
  EXPECT_EQ(rig.window.confirm_calls[1].after, "x y");
  EXPECT_EQ(rig.window.confirm_calls[1].path, "/d/f.txt");
  EXPECT_EQ(rig.window.confirm_calls[1].line_number, 1);
  // An occurrence counts as found even when the answer is No, so found and replaced differ here.
  EXPECT_EQ(rig.state.FoundInFile, 2);
  EXPECT_EQ(rig.state.ReplacedInFile, 1);
}

TEST(LineRewriter, ConfirmShowsTheLineAsEarlierAnswersLeftIt) {
  Rig rig;
  rig.window.SetPairs("ab\nX");
  rig.state.ConfirmEach = true;
  rig.window.confirm_answers = {mrYes, mrYes};
  EXPECT_EQ(rig.Rewrite("ab-ab!"), "X-X!");
  ASSERT_EQ(rig.window.confirm_calls.size(), 2u);
  EXPECT_EQ(rig.window.confirm_calls[1].before, "X-ab!");
  EXPECT_EQ(rig.window.confirm_calls[1].after, "X-X!");
}

TEST(LineRewriter, AbortLeavesTheOccurrenceAndStops) {
  Rig rig;
  rig.window.SetPairs("x\ny\na\nb");
  rig.state.ConfirmEach = true;
  rig.window.confirm_answers = {mrAbort};
  // Starts as true so that the check below proves the rewriter reported false.
  bool changed = true;
  EXPECT_EQ(rig.Rewrite("x x a", &changed), "x x a");
  EXPECT_FALSE(changed);
  EXPECT_TRUE(rig.state.StopRequested);
  EXPECT_EQ(rig.window.confirm_calls.size(), 1u);
  // The hit is counted before the question is asked. After the abort neither the second x nor the
  // a to b pair is tried, so the count stays at 1.
  EXPECT_EQ(rig.state.FoundInFile, 1);
  EXPECT_EQ(rig.state.ReplacedInFile, 0);
}

TEST(LineRewriter, YesAlwaysAndCloseBoxReplace) {
  Rig rig;
  rig.window.SetPairs("x\ny");
  rig.state.ConfirmEach = true;
  // Cancel, sent by the close box, replaces just like Yes. The second answer replaces its x and
  // clears ConfirmEach, so the last two are changed unasked.
  rig.window.confirm_answers = {mrCancel, mrAll};
  EXPECT_EQ(rig.Rewrite("x x x x"), "y y y y");
  EXPECT_EQ(rig.window.confirm_calls.size(), 2u);  // no question after "Yes always"
  EXPECT_FALSE(rig.state.ConfirmEach);
  EXPECT_EQ(rig.state.ReplacedInFile, 4);
  EXPECT_EQ(rig.Rewrite("x"), "y");
  EXPECT_EQ(rig.window.confirm_calls.size(), 2u);
}

TEST(LineRewriter, OptionsAndPairsAreReadAtEachUse) {
  Rig rig;
  rig.window.SetPairs("a\nb");
  EXPECT_EQ(rig.Rewrite("A"), "b");
  rig.window.case_sensitive = true;
  EXPECT_EQ(rig.Rewrite("A"), "A");
  rig.window.SetPairs("A\nc");
  EXPECT_EQ(rig.Rewrite("A"), "c");
  // A change made while a confirmation is shown takes effect from the next pair.
  rig.window.SetPairs("q\nr\nr\ns");
  rig.state.ConfirmEach = true;
  // The list changes while q to r is being confirmed. The second pair is then read as r to t, so
  // the result is "t" and not "s".
  rig.window.on_confirm = [&] { rig.window.SetPairs("q\nr\nr\nt"); };
  EXPECT_EQ(rig.Rewrite("q"), "t");
}

TEST(LineRewriter, CounterOverflowIsAFailure) {
  Rig rig;
  rig.window.SetPairs("a\nb");
  rig.state.TotalFound = 2147483647;
  EXPECT_THROW(rig.Rewrite("a"), EIntOverflow);

  // Mid-line: the occurrences that fit are counted, the next one fails.
  Rig near;
  near.window.SetPairs("a\nb");
  near.state.TotalFound = 2147483647 - 2;
  EXPECT_THROW(near.Rewrite("a a a a"), EIntOverflow);
  EXPECT_EQ(near.state.TotalFound, 2147483647);
  // Starting two below the limit, two hits fit. The third raises FoundInFile to 3 before
  // TotalFound fails, and its replacement is never counted. Nothing is rolled back when the
  // exception leaves.
  EXPECT_EQ(near.state.FoundInFile, 3);
  EXPECT_EQ(near.state.ReplacedInFile, 2);
  EXPECT_EQ(near.state.TotalReplaced, 2);
}

TEST(LineRewriter, LongLineWithManyOccurrences) {
  // Far longer than any internal block; hits at both ends and across blocks.
  std::string line, expected;
  for (int i = 0; i < 20000; ++i) {
    line += (i % 3 == 0) ? "Word " : "other ";
    expected += (i % 3 == 0) ? "W " : "other ";
  }
  Rig rig;
  rig.window.SetPairs("word\nW");
  EXPECT_EQ(rig.Rewrite(line), expected);
  // Indexes 0, 3, up to 19998 hold "Word", which makes 6667 hits.
  EXPECT_EQ(rig.state.ReplacedInFile, 6667);
}

TEST(LineRewriter, AgreesWithAPlainReference) {
  // The fixed seed makes the generator yield the same numbers on every run.
  std::mt19937 random(20261217);
  // A small alphabet makes matches frequent; it mixes both cases of one letter, a space, an
  // underscore and a non-ASCII byte. It has no line feed, so each generated text fills exactly one
  // editor line.
  const std::string alphabet = "aAb \xe1_";
  auto text = [&](int max) {
    std::string s(random() % (max + 1), ' ');
    for (char& c : s) c = alphabet[random() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 4000; ++round) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string editor;
    int count = 1 + random() % 3;
    for (int j = 0; j < count; ++j) {
      pairs.emplace_back(text(3), text(3));
      editor += pairs.back().first + "\n" + pairs.back().second + "\n";
    }
    if (pairs.back().second.empty()) editor += "\n";
    Rig rig;
    rig.window.SetPairs(editor);
    rig.window.case_sensitive = random() % 2;
    rig.window.whole_word = random() % 2;
    // Every fourth line is long, with the letters far apart, so that the
    // gaps between occurrences span the scanning and copying blocks.
    std::string line = text(40);
    if (round % 4 == 0) {
      // The filler x is not in the alphabet, so no search text can match inside a gap.
      line.assign(random() % 301, 'x');
      for (char& c : line) {
        if (random() % 24 == 0) c = alphabet[random() % alphabet.size()];
      }
    }
    int found = 0;
    std::string expected =
        testing::PlainRewrite(line, pairs, rig.window.case_sensitive, rig.window.whole_word, &found);
    // Stops at the first mismatch and prints the line and pairs needed to repeat it.
    ASSERT_EQ(rig.Rewrite(line), expected) << "line '" << line << "' pairs '" << editor << "'";
    ASSERT_EQ(rig.state.ReplacedInFile, found);
  }
}

}  // namespace
}  // namespace kav
