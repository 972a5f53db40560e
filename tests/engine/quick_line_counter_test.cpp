// Counting a line without rewriting it gives what the line rewriter counts,
// and tells whether the line changes, also where a replacement makes, joins
// or breaks a later pair's text.
#include "engine/text/quick_line_counter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/line_counter.h"
#include "engine/run/line_rewriter.h"
#include "engine/run/pair_list.h"
#include "engine/run/run_state.h"
#include "scripted_window.h"

namespace kav {
namespace {

using testing::ScriptedWindow;

TEST(QuickLineCounterTest, OverlapIsAnySharedStretch) {
  struct Case {
    const char* a;
    const char* b;
    bool overlap;
  } cases[] = {
      {"zoo", "oz", true},    // b's start ends a
      {"xab", "abc", true},   // b's start ends a, two bytes
      {"abc", "xab", true},   // b's end starts a
      {"cat cat", "t c", true},  // b inside a
      {"a", "bac", true},     // a inside b
      {"abc", "xyz", false},
      {"ab", "ba", true},
      {"ab", "ca", true},
      {"ab", "cd", false},
      {"", "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuickLineCounter::Overlap(c.a, c.b), c.overlap) << c.a << " / " << c.b;
  }
}

TEST(QuickLineCounterTest, CountsWhatTheRewriterCounts) {
  struct Case {
    const char* pairs;
    bool case_sensitive;
    bool whole_word;
    const char* line;
    int found;
  } cases[] = {
      {"cat\nzoo\noz\nX\n", false, false, "catcat", 3},        // the replacements make "oz"
      {"ab\nc\ncc\nd\n", false, false, "abab", 3},             // they make "cc"
      {"a\n\nbc\nx\n", false, false, "bac", 2},                // the removal joins "bc"
      {"cat\nZoo\nZOO\nx\n", false, false, "cat", 2},          // without regard to case
      {"cat\nZoo\nZOO\nx\n", true, false, "cat", 1},
      {"aa\nb\n", false, false, "aaa", 1},                     // without overlap
      {"cat\ndog\nbird\nx\n", false, false, "cat bird", 2},    // two pairs in one line
      {"ab\nx\nbc\ny\n", false, false, "abc", 1},              // the first breaks the second
      {"cat\ndog\n", false, true, "concat cat", 1},            // whole word
      {"cat\ndog\n\n\nog\nx\n", false, false, "cat", 2},       // an empty search between
      {"t\ntt\ncat\nzoo\n", false, false, "ct", 1},
      // Pairs that put back their text, remove it, overlap, or stand apart.
      {"delta\ndelta\n", false, false, "delta delta", 2},        // comes out as it was
      {"delta\ndelta\n", false, false, "DELTA", 1},              // comes out in the case typed
      {"delta\ndelta\nzeta\n\n", false, false, "Delta zeta delta", 3},
      {"cat\ndog\nx\n\n", false, false, "cat x cat", 3},        // removal by the last pair
      {"x\n\ncat\ndog\n", false, false, "cx at", 1},            // the removal joins "cat"
      {"abc\nX\nb\nY\n", false, false, "abc b", 2},            // the first takes the second's
      {"cat\ndog\nbird\nfish\n", false, false, "bird cat bird", 3},
      {"cat\ndog\nbird\nfish\n", false, true, "cat bird catbird", 2},
      {"cat\ndog\n", false, true, "cat concat cat", 2},
      {"cat\n-\n", false, true, "cat-cat", 2},                   // a word made no word
      {"a-\nb\n", false, true, "a-a- a-", 2},                    // ends with no word character
      {"cat\ncat\ndog\ncow\n", false, true, "Cat dog", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pairs) + " | " + c.line);
    RunState state;
    ScriptedWindow window;
    window.SetPairs(c.pairs);
    window.case_sensitive = c.case_sensitive;
    window.whole_word = c.whole_word;
    PairList pairs(window);
    LineRewriter lines(state, window, pairs);
    const RewrittenLine rewritten = lines.RewriteLine(c.line, 1, "f.txt");
    const bool changed = rewritten.changed && rewritten.text != c.line;
    ASSERT_EQ(state.FoundInFile, c.found);
    std::unique_ptr<LineCounter> counter = MakeLineCounter(lines.Plan());
    EXPECT_EQ(counter->CountLine(c.line), static_cast<std::uint32_t>(c.found));
    EXPECT_EQ(counter->LastChanged(), changed);
    // Told where search texts start, or that they could start anywhere.
    const std::string line = c.line;
    std::vector<std::size_t> starts, anywhere;
    for (std::size_t at = 0; at < line.size(); ++at) {
      anywhere.push_back(at);
      for (const std::string& search : lines.Plan()->FoldedSearches()) {
        if (!search.empty() && LineRewriter::FoldCase(line.substr(at, search.size()), c.case_sensitive) == search) {
          starts.push_back(at);
          break;
        }
      }
    }
    EXPECT_EQ(counter->CountLineAt(c.line, starts), static_cast<std::uint32_t>(c.found));
    EXPECT_EQ(counter->LastChanged(), changed);
    EXPECT_EQ(counter->CountLineAt(c.line, anywhere), static_cast<std::uint32_t>(c.found));
  }
}

}  // namespace
}  // namespace kav
