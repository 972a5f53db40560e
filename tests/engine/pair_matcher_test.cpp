// The pair matcher on lines streamed in pieces: the same text and counts as
// the whole line gives, whatever the pieces and the stages' slices, and
// questions that show a stretch of the line.
#include "engine/text/pair_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "plain_reference.h"

namespace kav {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Streamed {
  std::string text;
  std::int32_t found = 0, total_found = 0, replaced = 0, total_replaced = 0;
};

Streamed Stream(PairMatcher& matcher, const std::string& line, const std::vector<std::size_t>& cuts,
                const MatchHooks& hooks = {}) {
  Streamed out;
  matcher.Start({&out.found, &out.total_found, &out.replaced, &out.total_replaced}, hooks,
                [&](std::string_view piece) { out.text += piece; });
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    matcher.Push(std::string_view(line).substr(at, cut - at));
    at = cut;
  }
  matcher.Push(std::string_view(line).substr(at));
  matcher.End();
  return out;
}

// Random lines from a few tokens (a letter in both cases, '_', a two-byte
// letter, a stray lead byte, blanks), long stretches without hits among
// them, cut into pieces anywhere, through stages whose slices end anywhere:
// occurrences and word boundaries fall on every kind of edge, and the pairs
// make and break each other's occurrences.
TEST(PairMatcherStream, AgreesWithAPlainReferenceWhateverThePieces) {
  std::mt19937 random(20261218);
  const std::vector<std::string> tokens = {"a", "A", "b", " ", "_", "\xC3\xA9", "\xC3", "x"};
  auto text = [&](std::size_t count) {
    std::string s;
    for (std::size_t k = 0; k < count; ++k) s += tokens[random() % tokens.size()];
    return s;
  };
  for (int round = 0; round < 1500; ++round) {
    Pairs pairs;
    for (int j = 0, n = 1 + static_cast<int>(random() % 3); j < n; ++j) {
      pairs.emplace_back(text(1 + random() % 3), text(random() % 4));
    }
    const bool case_sensitive = random() % 2 == 0;
    const bool whole_word = random() % 2 == 0;
    const WordRule rule = random() % 2 == 0 ? WordRule::kAscii : WordRule::kUnicode;
    std::string line;
    while (line.size() < 200 + random() % 3000) {
      line += random() % 3 == 0 ? std::string(random() % 400, 'x') : text(1 + random() % 40);
    }
    // Pieces of a few bytes put every edge right after an occurrence.
    const std::size_t most = random() % 2 == 0 ? 3 : 300;
    std::vector<std::size_t> cuts;
    for (std::size_t at = random() % most; at < line.size(); at += 1 + random() % most) cuts.push_back(at);
    SCOPED_TRACE(::testing::Message() << "round " << round << " case " << case_sensitive << " word "
                                      << whole_word << " rule " << static_cast<int>(rule));

    int found = 0;
    const std::string expected = testing::PlainRewrite(line, pairs, case_sensitive, whole_word, &found, rule);
    PairMatcher matcher(random() % 700);
    matcher.SetPlan(MatchPlan::Make(pairs, {case_sensitive}));
    matcher.SetWholeWord(whole_word, rule);
    const Streamed got = Stream(matcher, line, cuts);
    ASSERT_EQ(got.text, expected);
    ASSERT_EQ(got.found, found);
    ASSERT_EQ(got.replaced, found);
    ASSERT_EQ(got.total_replaced, found);
    ASSERT_EQ(matcher.Replaced(), found > 0);

    // The whole line through the same matcher agrees.
    std::int32_t f = 0, tf = 0, r = 0, tr = 0;
    const RewrittenLine whole = matcher.RewriteLine(line, {&f, &tf, &r, &tr}, {});
    ASSERT_EQ(std::string(whole.text), expected);
    ASSERT_EQ(r, found);
  }
}

// A question about an occurrence of a streamed line shows the line around
// it, cut and marked where it goes on; the answers apply one by one.
TEST(PairMatcherStream, QuestionsShowAStretchAroundTheOccurrence) {
  const std::string line = "cat " + std::string(1000, 'x') + " cat " + std::string(1000, 'y') + " cat";
  PairMatcher matcher(256);
  matcher.SetPlan(MatchPlan::Make({{"cat", "dog"}}, {true}));
  bool ask = true;
  std::vector<std::pair<std::string, std::string>> shown;
  std::vector<bool> answers = {true, false, true};
  MatchHooks hooks;
  hooks.confirm_each = &ask;
  hooks.confirm = [&](const Confirmation& c) {
    EXPECT_TRUE(c.excerpt);
    shown.emplace_back(c.before, c.after);
    return answers[shown.size() - 1];
  };
  std::vector<std::size_t> cuts;
  for (std::size_t at = 97; at < line.size(); at += 97) cuts.push_back(at);
  const Streamed got = Stream(matcher, line, cuts, hooks);

  const std::string cut = "\xE2\x80\xA6";
  const std::string x119(119, 'x'), y119(119, 'y');
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].first, "cat " + std::string(119, 'x') + cut);
  EXPECT_EQ(shown[0].second, "dog " + std::string(119, 'x') + cut);
  EXPECT_EQ(shown[1].first, cut + x119 + " cat " + y119 + cut);
  EXPECT_EQ(shown[1].second, cut + x119 + " dog " + y119 + cut);
  EXPECT_EQ(shown[2].first, cut + y119 + " cat");
  EXPECT_EQ(shown[2].second, cut + y119 + " dog");
  EXPECT_EQ(got.text, "dog " + std::string(1000, 'x') + " cat " + std::string(1000, 'y') + " dog");
  EXPECT_EQ(got.found, 3);
  EXPECT_EQ(got.replaced, 2);
}

// Stop ends the taking of occurrences at once; a question can set whole
// word for the occurrences after it.
TEST(PairMatcherStream, StopAndWholeWordFromAQuestion) {
  const std::string line = "a ab a " + std::string(2000, ' ') + "a ab";
  PairMatcher matcher(256);
  matcher.SetPlan(MatchPlan::Make({{"a", "c"}}, {true}));
  bool ask = true, stop = false;
  int asked = 0;
  MatchHooks hooks;
  hooks.confirm_each = &ask;
  hooks.stop = &stop;
  hooks.confirm = [&](const Confirmation&) {
    if (++asked == 1) matcher.SetWholeWord(true, WordRule::kAscii);
    return true;
  };
  Streamed got = Stream(matcher, line, {3, 500}, hooks);
  EXPECT_EQ(got.text, "c ab c " + std::string(2000, ' ') + "c ab");
  EXPECT_EQ(got.replaced, 3);

  matcher.SetWholeWord(false, WordRule::kAscii);
  asked = 0;
  hooks.confirm = [&](const Confirmation&) {
    stop = ++asked == 2;
    return true;
  };
  got = Stream(matcher, line, {1000}, hooks);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(got.found, 2);
  EXPECT_EQ(got.text.substr(0, 4), "c cb");
}

}  // namespace
}  // namespace kav
