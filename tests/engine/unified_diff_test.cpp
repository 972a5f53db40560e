// The streaming diff gives UnifiedDiff's very bytes, whatever the texts,
// their lines' lengths and the pieces they are read in, in pieces of
// bounded size.
#include "engine/text/unified_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kav {
namespace {

// A text read at most `most` bytes at a time, as a file may give them.
class ChoppyText final : public DiffText {
 public:
  ChoppyText(std::string_view text, std::size_t most) : held_(text), most_(most) {}
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t n) override {
    return held_.ReadAt(offset, buffer, std::min(n, most_));
  }

 private:
  HeldText held_;
  std::size_t most_;
};

struct Streamed {
  std::string text;
  std::size_t largest_piece = 0;
};

Streamed Stream(std::string_view path, std::string_view before, std::string_view after, DiffColors colors,
                std::size_t most = SIZE_MAX) {
  ChoppyText a(before, most), b(after, most);
  Streamed out;
  StreamUnifiedDiff(path, a, b, colors, [&](std::string_view piece) {
    out.text += piece;
    out.largest_piece = std::max(out.largest_piece, piece.size());
  });
  return out;
}

// A line's bytes: letters, spaces and CRs (which stay inside a line).
std::string RandomBytes(std::mt19937& rng, std::size_t length) {
  static const char kBytes[] = "ab \r";
  std::string s;
  for (std::size_t i = 0; i < length; ++i) s += kBytes[rng() % 4];
  return s;
}

std::string ChangedLine(std::mt19937& rng, const std::string& line) {
  std::string changed = line;
  switch (rng() % 3) {
    case 0:  // one byte, anywhere
      if (!changed.empty()) {
        changed[rng() % changed.size()] = 'X';
        break;
      }
      [[fallthrough]];
    case 1:  // longer
      changed.insert(rng() % (changed.size() + 1), "Y");
      break;
    default:  // shorter, or else different
      if (changed.empty()) {
        changed = "Z";
      } else {
        changed.erase(rng() % changed.size(), 1);
      }
  }
  return changed;
}

TEST(StreamUnifiedDiff, GivesUnifiedDiffsBytesOnRandomAlignedTexts) {
  std::mt19937 rng(20261218);
  for (int round = 0; round < 400; ++round) {
    // Which lines change: runs apart by gaps around the six lines two
    // contexts take, so hunks merge or stay apart, at the start and the end.
    const int lines = static_cast<int>(rng() % 40);
    std::vector<bool> changed(lines, false);
    for (int at = static_cast<int>(rng() % 3) - 1; at < lines;) {
      const int run = 1 + static_cast<int>(rng() % 3);
      for (int k = 0; k < run && at + k < lines; ++k) {
        if (at + k >= 0) changed[at + k] = true;
      }
      static const int kGaps[] = {1, 5, 6, 6, 7, 7, 8, 12};
      at += run + kGaps[rng() % 8];
    }
    const bool long_lines = round % 8 == 0;
    std::string before, after;
    for (int i = 0; i < lines; ++i) {
      // A few lines longer than the diff's buffers.
      const std::size_t length =
          long_lines && rng() % 4 == 0 ? (std::size_t{64} << 10) - 2 + rng() % 140000 : rng() % 12;
      const std::string line = RandomBytes(rng, length);
      const std::string line_after = changed[i] ? ChangedLine(rng, line) : line;
      const bool last = i + 1 == lines;
      // The last line may lack its LF on either side (that is a change).
      const bool end_before = !last || rng() % 3 != 0;
      const bool end_after = !last || (changed[i] ? rng() % 3 != 0 : end_before);
      before += line + (end_before ? "\n" : "");
      after += line_after + (end_after ? "\n" : "");
    }
    const DiffColors colors{round % 3 == 0};
    const std::string expected = UnifiedDiff("d/f.txt", before, after, colors);
    const std::size_t most = round % 2 == 0 ? SIZE_MAX : 1 + rng() % 9;
    const Streamed got = Stream("d/f.txt", before, after, colors, most);
    ASSERT_EQ(got.text, expected) << "round " << round << "\nbefore:\n" << before << "\nafter:\n" << after;
    if (before == after) {
      EXPECT_EQ(got.text, "");
    }
  }
}

TEST(StreamUnifiedDiff, CasesOfItsOwn) {
  const std::string huge(3 << 20, 'q');
  struct Case {
    const char* name;
    std::string path, before, after;
  };
  const Case cases[] = {
      {"quoted name", "sub dir/\"x\".txt", "a\nb\n", "a\nc\n"},
      {"empty to text", "f", "", "new"},
      {"line counts differ", "f", "1\n2\n3\n4\n5\n6\n7\n8\n9\n", "1\n2\nthree\nmore\n4\n5\n6\n7\n8\n9\n"},
      {"a huge changed line", "f", "x\n" + huge + "\ny", "x\n" + huge + "!\ny"},
      {"same text", "f", "a\r\nb", "a\r\nb"},
  };
  for (const Case& c : cases) {
    for (bool color : {false, true}) {
      const Streamed got = Stream(c.path, c.before, c.after, DiffColors{color});
      EXPECT_EQ(got.text, UnifiedDiff(c.path, c.before, c.after, DiffColors{color})) << c.name;
      // Handed on as it is made, not gathered whole.
      EXPECT_LE(got.largest_piece, std::size_t{256} << 10) << c.name;
    }
  }
}

// Folders are separated by '/' in a diff's names on every system, as patch
// -p1 and git apply read them; a backslash is a folder's end only on Windows.
TEST(UnifiedDiff, NamesFoldersWithSlashes) {
#ifdef _WIN32
  const char* expected = "--- a/pages/chart.txt\n+++ b/pages/chart.txt\n";
#else
  const char* expected = "--- \"a/pages\\\\chart.txt\"\n+++ \"b/pages\\\\chart.txt\"\n";
#endif
  for (const std::string& diff :
       {UnifiedDiff("pages\\chart.txt", "x\n", "y\n"), Stream("pages\\chart.txt", "x\n", "y\n", {}).text}) {
    EXPECT_EQ(diff.substr(0, std::string(expected).size()), expected);
  }
  EXPECT_EQ(UnifiedDiff("pages/chart.txt", "x\n", "y\n").substr(0, 22), "--- a/pages/chart.txt\n");
}

}  // namespace
}  // namespace kav
