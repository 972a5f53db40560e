/*
 * Checks the filter that finds where a search text could start, so that slower matching can skip
 * the bytes before it. A table of hand-made texts pins the exact offset Next gives after Build,
 * and a randomized test compares Next with a plain byte-by-byte search. A candidate need not be a
 * real occurrence, but an occurrence must never be skipped. Next gives the end of the stretch when
 * it finds nothing.
 */
#include "engine/text/prefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace kav {
namespace {

// Folds ASCII only: 'a' (97) becomes 'A' (65), while a byte such as \xe1 stays as it is.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Needs at <= end, or the unsigned end - at would wrap to a huge length. With at 5 and end 7 two
// bytes are left, so "cat" can't occur there.
bool OccursAt(const std::string& text, std::size_t at, std::size_t end, const std::string& search,
              bool case_sensitive) {
  if (search.empty() || end - at < search.size()) return false;
  for (std::size_t k = 0; k < search.size(); ++k) {
    char a = text[at + k], b = search[k];
    if (case_sensitive ? a != b : Upper(a) != Upper(b)) return false;
  }
  return true;
}

struct NextCase {
  const char* name;
  std::vector<std::string> searches;
  bool case_sensitive;
  std::string text;
  std::size_t expected;  // npos: the text's end
};

// GoogleTest finds this by its name and prints the case's name in place of its raw fields.
void PrintTo(const NextCase& c, std::ostream* os) { *os << c.name; }

class PrefilterTable : public ::testing::TestWithParam<NextCase> {};

TEST_P(PrefilterTable, FindsTheFirstCandidate) {
  const NextCase& c = GetParam();
  Prefilter filter;
  filter.Build(c.searches, c.case_sensitive);
  // The table can't know each text's length in advance, so npos is turned into the size that Next
  // returns for no candidate.
  const std::size_t expected = c.expected == std::string::npos ? c.text.size() : c.expected;
  EXPECT_EQ(filter.Next(c.text.data(), 0, c.text.size()), expected);
}

// 100 bytes of filler: enough for the vector blocks, none of the searched bytes.
const std::string kFill(100, '-');

// Offsets count from the filler's 100 bytes: in "cAT cat" the second word starts at 100 + 4 = 104.
// In "`{ @[" the first two characters lie 32 above '@' and '[', just as small letters lie above
// capitals, so folding by a bare 32 would wrongly give 100 instead of 103.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrefilterTable,
    ::testing::Values(
        NextCase{"NoSearchTexts", {}, false, kFill + "cat", std::string::npos},
        NextCase{"EmptySearchTextNeverFound", {""}, false, kFill, std::string::npos},
        NextCase{"NearMissPassedOver", {"cat"}, false, kFill + "cab cut " + kFill, std::string::npos},
        NextCase{"EitherCase", {"cat"}, false, kFill + "cAT" + kFill, 100},
        NextCase{"CaseKept", {"cat"}, true, kFill + "cAT cat" + kFill, 104},
        NextCase{"OneByteText", {"x", "cat"}, false, kFill + "X" + kFill, 100},
        NextCase{"TextMustEndBeforeTheEnd", {"cat"}, false, kFill + "ca", std::string::npos},
        NextCase{"LongerThanTheReach", {std::string(40, 'y') + "z"}, false,
                 kFill + std::string(40, 'Y') + "Z" + kFill, 100},
        NextCase{"LongTextCutByTheEnd", {std::string(40, 'y') + "z"}, false, kFill + std::string(39, 'y'),
                 std::string::npos},
        NextCase{"NonLettersNotFolded", {"@["}, false, kFill + "`{ @[", 103},
        NextCase{"ManyTextsByTable", {"a1", "b2", "c3", "d4", "e5", "f6", "g7", "h8", "i9", "j0"}, false,
                 kFill + "jj J0", 103}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the texts and the stretch, the candidate given is the first
// position that matches the filter's three bytes, and no occurrence lies
// before it.
TEST(PrefilterTest, NeverPassesOverAnOccurrence) {
  // A fixed seed repeats the same rounds, so a failing round number can be run again.
  std::mt19937 rng(7);
  const std::string alphabet = "abcABC xyz\r\n\x1a\xe1";
  for (int round = 0; round < 3000; ++round) {
    // One to twelve texts, so that rounds fall on both sides of the limit of 8.
    std::vector<std::string> searches(1 + rng() % 12);
    for (std::string& s : searches) {
      // About one text in four has 30 to 41 bytes, the others 1 to 4.
      s.resize(rng() % 4 == 0 ? 30 + rng() % 12 : 1 + rng() % 4);
      // Only the first seven characters, a few letters in both cases and the space, which makes
      // near misses frequent.
      for (char& ch : s) ch = alphabet[rng() % 7];
    }
    const bool case_sensitive = rng() % 2 == 0;
    std::string text(rng() % 300, ' ');
    for (char& ch : text) ch = alphabet[rng() % alphabet.size()];
    for (int k = 0, n = static_cast<int>(rng() % 3); k < n && !text.empty(); ++k) {
      const std::string& s = searches[rng() % searches.size()];
      // Replacing zero bytes inserts. Long texts would hardly ever arise by chance, so up to two
      // are planted.
      text.replace(rng() % text.size(), 0, s);
    }
    Prefilter filter;
    filter.Build(searches, case_sensitive);
    // The end often falls inside the text, so an occurrence that crosses it must not count.
    const std::size_t end = text.empty() ? 0 : rng() % (text.size() + 1);
    const std::size_t from = end == 0 ? 0 : rng() % (end + 1);
    const std::size_t got = filter.Next(text.data(), from, end);
    ASSERT_LE(got, end);
    ASSERT_GE(got, from);
    // With up to 8 texts, the candidate given is a position whose first,
    // second and last bytes (the last at most kReach in) are those of a
    // text that ends before `end`. (With more, a table of the first two
    // bytes serves.)
    auto is_candidate = [&](std::size_t at) {
      for (const std::string& s : searches) {
        if (s.empty() || end - at < s.size()) continue;
        // For a one-byte text this is 0, and the loop below skips index 1 as lying outside it.
        const std::size_t last = std::min(s.size() - 1, Prefilter::kReach);
        bool match = true;
        for (std::size_t k : {std::size_t{0}, std::size_t{1}, last}) {
          if (k >= s.size()) continue;
          const char a = text[at + k], b = s[k];
          match = match && (case_sensitive ? a == b : Upper(a) == Upper(b));
        }
        if (match) return true;
      }
      return false;
    };
    // A result equal to end means no candidate, so there is no position to check.
    if (searches.size() <= 8 && got < end) {
      ASSERT_TRUE(is_candidate(got)) << "round " << round;
    }
    // When nothing was found, got is end and this covers the whole stretch.
    for (std::size_t at = from; at < got; ++at) {
      for (const std::string& s : searches) {
        ASSERT_FALSE(OccursAt(text, at, end, s, case_sensitive))
            << "round " << round << ": '" << s << "' at " << at << ", candidate given " << got;
      }
    }
  }
}

}  // namespace
}  // namespace kav
