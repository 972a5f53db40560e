// kav-cli --diff: the diff it prints, applied with patch to a copy of the
// tree, gives byte for byte what the real run gives.
#include <cstdlib>
#include <map>

#include "engine/text/unified_diff.h"
#include "tests/cli/cli_process.h"

namespace kav::cli::testing {
namespace {

using Args = std::vector<std::string>;

struct LineEndCase {
  const char* name;
  // A std::string, so that a case can hold a NUL in the middle; a char pointer would end the text
  // there.
  std::string bytes;
};

class DiffRoundTrip : public ::testing::TestWithParam<LineEndCase> {};

// `patch` reads the diff from a file and changes the tree in place.
int Patch(const std::string& directory, const std::string& diff_file) {
  // -p1 drops the a/ or b/ in front of each name, and --no-backup-if-mismatch keeps .orig files
  // out of the tree when a hunk applies only with an offset. The single quotes let both paths hold
  // spaces, but not a single quote.
  std::string command = "cd '" + directory + "' && patch -s -p1 --no-backup-if-mismatch < '" + diff_file + "'";
  // This is the raw status from system(), not an exit code, so compare it with 0 only.
  return std::system(command.c_str());
}

TEST_P(DiffRoundTrip, PatchGivesWhatTheRunGives) {
  const std::string bytes = GetParam().bytes;
  // kav-cli rewrites real, only patch may change patched, and scratch keeps the diff file out of
  // both trees.
  TempTree real, patched, scratch;
  for (TempTree* t : {&real, &patched}) {
    t->Write("f.txt", bytes);
    t->Write("sub dir/g.txt", bytes);
    // Holds none of the searched words, so it has to stay out of the diff and come through both
    // ways unchanged.
    t->Write("same.txt", "nothing here\n");
  }
  const Args pairs = {"cat", "dog", "ant", "bee"};
  // --binary: the NUL case is a text file to this test.

  // DIRECTORY as typed, relative to where kav-cli starts.
  Args diff_args = {"--diff", "--no-undo", "--binary", "-R", fs::relative(patched.Root()).string() + "/"};
  diff_args.insert(diff_args.end(), pairs.begin(), pairs.end());
  Outcome diff = RunCli(diff_args);
  ASSERT_EQ(diff.exit_code, 0) << diff.err;
  EXPECT_EQ(patched.Read("f.txt"), bytes) << "a preview writes nothing";
  EXPECT_EQ(diff.out.find("same.txt"), std::string::npos);
  // The space in the folder name is what makes both header names quoted; patch has to read them
  // back in that form.
  EXPECT_NE(diff.out.find("--- \"a/sub dir/g.txt\"\n+++ \"b/sub dir/g.txt\"\n"), std::string::npos) << diff.out;
  EXPECT_NE(diff.err.find("Done: found"), std::string::npos) << "the summary leaves the diff alone";

  Args run_args = {"--no-undo", "--binary", "-R", real.Dir()};
  run_args.insert(run_args.end(), pairs.begin(), pairs.end());
  ASSERT_EQ(RunCli(run_args).exit_code, 0);
  // Without this a run that replaced nothing would pass, as the two trees would be equal from the
  // start.
  ASSERT_NE(real.Read("f.txt"), bytes) << "every case changes something";

  scratch.Write("p.diff", diff.out);
  ASSERT_EQ(Patch(patched.Dir(), scratch.Path("p.diff")), 0) << diff.out;
  for (const char* name : {"f.txt", "sub dir/g.txt", "same.txt"}) EXPECT_EQ(patched.Read(name), real.Read(name)) << name;
}

// More than seven lines between changes give two hunks.
const std::string kLong = "cat\n1\n2\n3\n4\n5\n6\n7\n8\nant\n";

INSTANTIATE_TEST_SUITE_P(
    LineEnds, DiffRoundTrip,
    ::testing::Values(LineEndCase{"Lf", "a cat\nkeep\nan ant\n"},
                      LineEndCase{"CrLf", "a cat\r\nkeep\r\nan ant\r\n"},
                      LineEndCase{"LoneCr", "a cat\rkeep\ran ant\r"},
                      LineEndCase{"Mixed", "cat\r\nkeep\rant\nlast cat"},
                      LineEndCase{"NoFinalLineEnd", "keep\nkeep\na cat"},
                      LineEndCase{"NoFinalLineEndUnchanged", "a cat\nkeep\nkeep"},
                      LineEndCase{"CtrlZTail", std::string("cat\r\nant\x1a" "cat after\r\nant\n")},
                      LineEndCase{"TwoHunks", kLong + kLong},
                      LineEndCase{"Nul", std::string("a cat\0x\nkeep\n", 14)}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColorCase {
  const char* name;
  Args options;
  const char* no_color;  // null: unset
  bool colored;
};

class DiffColor : public ::testing::TestWithParam<ColorCase> {};

// Into a pipe the diff is plain unless asked for; NO_COLOR is set aside only
// by an explicit --color=always.
TEST_P(DiffColor, FollowsTheOptionAndNoColor) {
  const ColorCase& c = GetParam();
  TempTree tree;
  tree.Write("f.txt", "cat\n");
  Args args = c.options;
  args.insert(args.end(), {"--diff", tree.Dir(), "cat", "dog"});
  // Set in the test's own environment for the run to inherit, and removed before the first ASSERT,
  // which could leave the test early and pass the variable on to later cases.
  if (c.no_color) setenv("NO_COLOR", c.no_color, 1);
  Outcome o = RunCli(args);
  unsetenv("NO_COLOR");
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.out.find("\x1b[") != std::string::npos, c.colored) << o.out;
  // Keeps the uncoloured cases from passing on empty output.
  EXPECT_NE(o.out.find("dog"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DiffColor,
    ::testing::Values(ColorCase{"PipeAuto", {}, nullptr, false},
                      ColorCase{"Always", {"--color=always"}, nullptr, true},
                      ColorCase{"AlwaysOverNoColor", {"--color=always"}, "1", true},
                      ColorCase{"Never", {"--color=never"}, nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiffColor, OnATerminalUnlessNoColor) {
  // The cast gives both elements one type; a bare nullptr beside "1" would leave the list's type
  // undeducible.
  for (const char* no_color : {static_cast<const char*>(nullptr), "1"}) {
    TempTree tree;
    tree.Write("f.txt", "cat\n");
    if (no_color) setenv("NO_COLOR", no_color, 1);
    // NO_COLOR is removed as soon as the constructor returns, so the child has to have its
    // environment by then.
    PtyChild child({"--diff", tree.Dir(), "cat", "dog"});
    unsetenv("NO_COLOR");
    EXPECT_EQ(child.Finish(), 0);
    // 32 is green, and the escape has to stand right before the plus sign: colour elsewhere in the
    // output is not enough.
    EXPECT_EQ(child.Seen().find("\x1b[32m+dog") != std::string::npos, no_color == nullptr) << child.Seen();
  }
}

TEST(DiffJson, TheJsonLinesStayJson) {
  TempTree tree;
  tree.Write("f.txt", "cat\n");
  Outcome o = RunCli({"--diff", "--json", tree.Dir(), "cat", "dog"});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  // With --json the diff moves to stderr. The exact comparison also rules out a summary there, and
  // a one-line range is written as 1, without a count.
  EXPECT_EQ(o.err, "--- a/f.txt\n+++ b/f.txt\n@@ -1 +1 @@\n-cat\n+dog\n");
  std::istringstream lines(o.out);
  // Checks the shape only, but a diff line or an empty line on stdout fails it.
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(line.starts_with("{") && line.ends_with("}")) << line;
}

// The diff names paths from the current directory, however PATH was typed,
// so that patch -p1 applies it right there.
TEST(DiffPaths, RelativeToTheCurrentDirectory) {
  TempTree tree, scratch;
  tree.Write("src/sub/a.txt", "a cat\n");
  // The current directory belongs to the whole process, so it has to be put back for later tests.
  // The checks up to there are EXPECTs, which do not return early.
  const fs::path was = fs::current_path();
  fs::current_path(tree.Root());
  const std::string expected = "--- a/src/sub/a.txt\n+++ b/src/sub/a.txt\n";
  // Three spellings of the folder and two of the file, all leading to the same a.txt and so to the
  // same header.
  for (const Args& args : {Args{"-R", "src"}, Args{"-R", "./src/"}, Args{"-R", tree.Path("src")},
                           Args{"src/sub/a.txt"}, Args{tree.Path("src/sub/a.txt")}}) {
    Args all = {"--diff", "--no-undo"};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"cat", "dog"});
    Outcome o = RunCli(all);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    // Searching backwards from position 0 can match only at 0, so this asks whether the output
    // starts with the header.
    EXPECT_EQ(o.out.rfind(expected, 0), 0u) << args.back() << "\n" << o.out;
  }
  scratch.Write("p.diff", RunCli({"--diff", "-R", "src", "cat", "dog"}).out);
  EXPECT_EQ(std::system(("patch -s -p1 < '" + scratch.Path("p.diff") + "'").c_str()), 0);
  fs::current_path(was);
  EXPECT_EQ(tree.Read("src/sub/a.txt"), "a dog\n");
}

// A line longer than the reader's buffer and a file larger than the new
// text kept in memory (which then goes to a scratch file in TMPDIR): the
// same diff as the whole texts give, and nothing left in the tree or in
// TMPDIR.
TEST(DiffLarge, LongLinesAndLargeFilesGiveTheWholeTextsDiff) {
  TempTree tree, scratch;
  std::string long_line;
  // i = 0, 700, 1400, 2100 and 2800 give " cat ", which makes one line of 107845 bytes with five
  // changes spread along it.
  for (int i = 0; i < 3000; ++i) long_line += i % 700 == 0 ? " cat " : "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string big;
  for (int i = 0; i < 24000; ++i)
    big += std::string(i % 5000 == 17 ? "a cat here" : "nothing to see") + std::string(60, '.') + "\r\n";
  const std::map<std::string, std::string> files = {{"long.txt", "first cat\n" + long_line + "\nlast"},
                                                    {"big.txt", big}};
  for (const auto& [name, text] : files) tree.Write(name, text);
  const char* was_tmpdir = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer from getenv. Afterwards was_tmpdir only tells
  // whether the variable was set.
  const std::string old_tmpdir = was_tmpdir ? was_tmpdir : "";
  setenv("TMPDIR", scratch.Dir().c_str(), 1);
  const fs::path was = fs::current_path();
  fs::current_path(tree.Root());
  for (const auto& [name, before] : files) {
    std::string after = before;
    // at stays on the replaced word, which is now "dog", so the next search moves past it and the
    // loop ends.
    for (std::size_t at = 0; (at = after.find("cat", at)) != std::string::npos;) after.replace(at, 3, "dog");
    const std::string expected = UnifiedDiff(name, before, after);
    ASSERT_GT(expected.size(), 0u);
    Outcome o = RunCli({"--diff", "--no-undo", name, "cat", "dog"});
    EXPECT_EQ(o.exit_code, 0) << o.err;
    // EXPECT_TRUE on the comparison, so that a failure prints two sizes and not megabytes of text.
    EXPECT_TRUE(o.out == expected) << name << " gave " << o.out.size() << " bytes for " << expected.size();
    Outcome json = RunCli({"--diff", "--json", "--no-undo", name, "cat", "dog"});
    EXPECT_TRUE(json.err == expected) << name;
  }
  fs::current_path(was);
  if (was_tmpdir) {
    setenv("TMPDIR", old_tmpdir.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  std::size_t entries = 0;
  // The lookup catches a file that was added, and the count after the loop one that is gone.
  for (const auto& entry : fs::recursive_directory_iterator(tree.Root())) {
    ++entries;
    const std::string name = entry.path().filename().string();
    ASSERT_TRUE(files.count(name)) << name;
    EXPECT_TRUE(tree.Read(name) == files.at(name)) << name << " was changed";
  }
  EXPECT_EQ(entries, files.size());
  EXPECT_TRUE(fs::is_empty(scratch.Root())) << "a scratch file was left";
}

}  // namespace
}  // namespace kav::cli::testing
