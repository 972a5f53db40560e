// The preview's view of a diff below the toolkits: its lines, their kinds,
// the files a view can jump to, and the grounds of removed and added lines.
#include <string>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "window/diff_lines.h"
#include "window/preview_text.h"

namespace kav::window {
namespace {

using Kind = DiffLines::Kind;

constexpr char kTwoFiles[] =
    "--- a/a.txt\n"
    "+++ b/a.txt\n"
    "@@ -1,2 +1,2 @@\n"
    "-a cat\n"
    "+a dog\n"
    " context\n"
    "--- a/-x.txt\n"  // a file whose name begins like a removed line
    "+++ b/-x.txt\n"
    "@@ -1 +1 @@\n"
    "-cat\r\n"
    "+dog";  // no line end after the last

TEST(DiffLines, SplitsLinesAndTellsTheirKinds) {
  DiffLines lines;
  lines.SetText(kTwoFiles, {0, 6});
  ASSERT_EQ(lines.Count(), 11);
  const Kind kinds[] = {Kind::kHeader, Kind::kHeader,  Kind::kHunk,    Kind::kRemoved, Kind::kAdded, Kind::kContext,
                        Kind::kHeader, Kind::kHeader, Kind::kHunk, Kind::kRemoved, Kind::kAdded};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(lines.KindOf(i), kinds[i]) << "line " << i;
  EXPECT_EQ(lines.Line(0), "--- a/a.txt");
  EXPECT_EQ(lines.Line(9), "-cat\r");  // a CR stays: the view shows the bytes
  EXPECT_EQ(lines.Line(10), "+dog");
  EXPECT_EQ(lines.Line(11), "");
  EXPECT_EQ(lines.Line(-1), "");
  EXPECT_EQ(lines.Longest(), std::string("@@ -1,2 +1,2 @@\n").size());
  EXPECT_EQ(lines.FileLine(1), 6);
}

TEST(DiffLines, FilesBeyondThePartShownHaveNoLine) {
  PreviewText diff(*Env::Default());
  diff.BeginFile("a.txt");
  diff.Append("--- a/a.txt\n+++ b/a.txt\n");
  const std::string line(1023, 'x');
  for (std::uint64_t i = 0; i < kPreviewShown / 1024; ++i) diff.Append(" " + line.substr(1) + "\n");
  diff.BeginFile("b.txt");  // begins past the 64 MiB shown
  diff.Append("--- a/b.txt\n+++ b/b.txt\n");
  DiffLines lines;
  lines.Load(diff);
  EXPECT_EQ(lines.FileLine(0), 0);
  EXPECT_EQ(lines.FileLine(1), -1);
  EXPECT_EQ(lines.FileLine(2), -1);
  EXPECT_LE(lines.Line(lines.Count() - 1).size(), 1023u);  // the cut is inside a's part
  EXPECT_EQ(lines.KindOf(2), Kind::kContext);
}

// Text drawn in the view's colour stays on its side of middle grey, and the
// two kinds differ from the ground and from each other.
TEST(DiffLines, TintsKeepTheGroundsLightness) {
  const auto lightness = [](Rgb c) { return (299 * c.red + 587 * c.green + 114 * c.blue) / 1000; };
  for (const Rgb ground : {Rgb{255, 255, 255}, Rgb{30, 30, 30}}) {
    const Rgb removed = RemovedGround(ground), added = AddedGround(ground);
    const bool light = lightness(ground) > 128;
    EXPECT_EQ(lightness(removed) > 128, light);
    EXPECT_EQ(lightness(added) > 128, light);
    EXPECT_NE(removed, ground);
    EXPECT_NE(added, ground);
    EXPECT_GT(removed.red, removed.green);
    EXPECT_GT(added.green, added.red);
  }
}

}  // namespace
}  // namespace kav::window
