// Pattern pairs on long lines: a refused match does not make the searches
// of a line grow with the square of its length, and Stop is heard within
// a line. The pairs are a stand-in for the command line's expressions.
#include "engine/run/pattern_rewriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/run/line_rewriter.h"
#include "engine/run/pair_list.h"
#include "engine/run/run_state.h"
#include "engine/text/pattern_pairs.h"
#include "scripted_window.h"

namespace kav {
namespace {

using testing::ScriptedWindow;

// One pair: each run of 'a's (as 'a+'), replaced by "<>", counting its searches.
class RunsOfA : public PatternPairs {
 public:
  std::size_t PairCount() const override { return 1; }
  bool Find(std::size_t, std::string_view line, std::size_t from,
            std::vector<std::string_view>* groups) const override {
    ++searches;
    const std::size_t start = line.find('a', from);
    if (start == std::string_view::npos) return false;
    std::size_t end = line.find_first_not_of('a', start);
    if (end == std::string_view::npos) end = line.size();
    groups->assign(1, line.substr(start, end - start));
    return true;
  }
  bool StartsOnCharacters(std::size_t) const override { return true; }
  void Expand(std::size_t, const std::vector<std::string_view>&, std::string* out) const override {
    out->append("<>");
  }
  std::vector<std::string> RequiredTexts(bool* case_sensitive) const override {
    *case_sensitive = true;
    return {"a"};
  }
  mutable std::size_t searches = 0;
};

struct Rig {
  RunsOfA runs;
  RunState state;
  ScriptedWindow window;
  PairList pairs{window};
  LineRewriter rewriter{state, window, pairs};
  Rig() {
    state.Patterns = &runs;
    state.WordCharacters = WordRule::kUnicode;
  }
  std::string Rewrite(const std::string& line) { return std::string(rewriter.RewriteLine(line, 1, "/d/f.txt").text); }
};

struct RefusedCase {
  const char* name;
  std::string line;
  std::string expected;
};

class WholeWordRefusals : public ::testing::TestWithParam<RefusedCase> {};

// A match refused for the word before it is followed by no search from
// each character of that word: a few searches for the whole line.
TEST_P(WholeWordRefusals, TakeFewSearches) {
  Rig rig;
  rig.window.whole_word = true;
  EXPECT_EQ(rig.Rewrite(GetParam().line), GetParam().expected);
  EXPECT_LE(rig.runs.searches, 8u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeWordRefusals,
    ::testing::Values(RefusedCase{"RunThenLetter", std::string(100000, 'a') + "b", std::string(100000, 'a') + "b"},
                      RefusedCase{"LetterThenRun", "b" + std::string(100000, 'a'), "b" + std::string(100000, 'a')},
                      RefusedCase{"RunsAroundWords", "x" + std::string(50000, 'a') + " aa " + std::string(50000, 'a') + "y",
                                  "x" + std::string(50000, 'a') + " <> " + std::string(50000, 'a') + "y"},
                      RefusedCase{"AfterUnicodeLetters", "\xC3\xA9" + std::string(1000, 'a') + " a \xC3\xB1" "a",
                                  "\xC3\xA9" + std::string(1000, 'a') + " <> \xC3\xB1" "a"}),
    [](const auto& info) { return std::string(info.param.name); });

// Stop reaches a line's searches: a message is let through before 1 MiB
// more may have been read, and the rest of the line is left.
TEST(PatternRewriter, StopIsHeardWithinALine) {
  Rig rig;
  std::string line;
  for (int k = 0; k < 1 << 20; ++k) line += "a ";
  rig.window.on_message = [&] {
    if (rig.state.FoundInFile >= 10) rig.state.StopRequested = true;
  };
  rig.Rewrite(line);
  EXPECT_TRUE(rig.state.StopRequested);
  EXPECT_GE(rig.window.messages_pumped, 1);
  EXPECT_LT(rig.state.FoundInFile, 20);
}

}  // namespace
}  // namespace kav
