// The window's added runs without a toolkit: the preview (the very diff
// kav-cli --diff prints, and "Replace all" as a direct run), all-or-nothing
// runs that are stopped or fail, and regular-expression pairs.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "regex/regex_pairs.h"
#include "tests/engine/scratch_dir.h"
#include "tests/window/form_rig.h"
#include "window/main_form.h"
#include "window/preview_text.h"

namespace kav::window {
namespace {

namespace fs = std::filesystem;
using kav::testing::ReadBytes;
using kav::testing::ScratchDir;
using kav::testing::WriteBytes;
using testing::FormRig;

using Tree = std::map<std::string, std::string>;  // relative path -> bytes

// Parent folders are made as needed: "sub/deep/c.txt" creates sub and sub/deep under `top`. Files
// already there but not named in `tree` stay, so a test can call this again to reset one file
// between two runs.
void MakeTree(const std::string& top, const Tree& tree) {
  for (const auto& [name, bytes] : tree) {
    fs::create_directories(fs::path(top + "/" + name).parent_path());
    WriteBytes(top + "/" + name, bytes);
  }
}

// Names are relative and use forward slashes on each platform, so the result compares directly
// with a Tree literal. A stray file that a run left behind shows up as an extra entry and fails
// such a comparison; an empty directory does not show.
Tree ReadTree(const std::string& top) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    if (entry.is_regular_file()) tree[fs::relative(entry.path(), top).generic_string()] = ReadBytes(entry.path().string());
  }
  return tree;
}

#ifdef KAV_CLI_PATH
// What kav-cli prints on standard output, run in `directory`.
std::string KavCli(const std::string& directory, const std::string& arguments) {
  // The shell changes into the directory first, so that "." in the arguments means the tree under
  // test. Both paths stand in single quotes and therefore must not contain one themselves. Error
  // output is dropped, since only standard output is compared.
  return testing::OutputOf("cd '" + directory + "' && '" KAV_CLI_PATH "' " + arguments + " 2>/dev/null");
}
#endif

// Made before the window, whose runs go through it.
struct FaultsFirst {
  FaultInjectingEnv env;
};

// Bases are built from left to right, so FaultsFirst must stay before FormRig: the rig's run
// control takes a reference to env, which has to exist by then and to outlive it. Tests set the
// recording view's fields, call the form's handlers and then check the view and the files on disk.
class FormRunsTest : public ::testing::Test, protected FaultsFirst, protected FormRig {
 protected:
  FormRunsTest() : FormRig(env) {
    // The journal gets a scratch directory outside the searched one; inside it, its files would
    // appear in ReadTree(dir.path()) and could be searched by the run itself.
    control.SetJournalDirectory(journal.path());
    view.edits[Edit::LDirectory] = dir.path();
    view.edits[Edit::LWildCard] = "*.*";
    // Runs ask nothing by default. A test that needs the questions turns this on and may script
    // the answers.
    view.checks[Check::LConfirm] = false;
    view.checks[Check::cbRecurse] = true;
  }

  ScratchDir dir;
  ScratchDir journal;
};

// --- Preview -----------------------------------------------------------------

struct TreeCase {
  const char* name;
  Tree tree;
};

#ifdef KAV_CLI_PATH
class PreviewDiff : public FormRunsTest, public ::testing::WithParamInterface<TreeCase> {};

// The window's defaults are kav-cli's -i; the window takes binary files as
// a real run of it does, hence --binary.
TEST_P(PreviewDiff, IsWhatKavCliDiffPrintsAndChangesNothing) {
  MakeTree(dir.path(), GetParam().tree);
  // The editor's lines alternate between search and replacement text: cat becomes dog, COW becomes
  // ox. The command line below gives the same two pairs as arguments.
  Type("cat\ndog\nCOW\nox");
  form.PreviewClick();

  ASSERT_EQ(view.previews.size(), 1u);
  const std::string expected = KavCli(dir.path(), "--diff --binary -i -R . cat dog COW ox");
  // An empty output would mean that the command failed or found nothing, and comparing with it
  // would prove little.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(view.previews[0], expected);
  EXPECT_EQ(ReadTree(dir.path()), GetParam().tree) << "a preview writes nothing";
  EXPECT_EQ(view.labels[Label::LRunning], "Done");
  EXPECT_FALSE(view.tools[Tool::bnStop]);
  EXPECT_TRUE(view.tools[Tool::bnStart]);
}

// A line longer than the rewriter's 32 KiB buffer streams through in pieces.
const std::string kLongLine = std::string(40000, 'x') + " cat " + std::string(40000, 'y') + " cat\n";

// The cases cover mixed line ends with none after the last line, text after a Ctrl+Z, lines beyond
// the buffer, a NUL byte and nested or hidden folders. "\x1a" is a literal of its own because the
// "ca" of "cat" would otherwise be read as further hex digits. The explicit length 8 keeps the
// bytes after the NUL.
INSTANTIATE_TEST_SUITE_P(
    Trees, PreviewDiff,
    ::testing::Values(TreeCase{"LineEnds", {{"a.txt", "cat\r\nno\rcow cat\nlast cat"}, {"b.txt", "nothing\n"}}},
                      TreeCase{"CtrlZTail", {{"z.txt", "a cat\r\n\x1a" "cat after the end\r\n"}}},
                      TreeCase{"LongLine", {{"long.txt", "before\n" + kLongLine + "after cat\n"}}},
                      TreeCase{"BinaryFile", {{"bin.dat", std::string("cat\0cat\n", 8)}, {"t.txt", "cat\n"}}},
                      TreeCase{"Subdirectories", {{"sub/deep/c.txt", "Cat ox\n"}, {"sub/d.txt", "cow\n"},
                                                  {"top.txt", "CAT\n"}, {".hidden/e.txt", "cat\n"}}}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

TEST_F(FormRunsTest, PreviewShowsTheSummaryAndEachChangedFile) {
  MakeTree(dir.path(), {{"a.txt", "cat cat\n"}, {"sub/b.txt", "cat\n"}, {"c.txt", "none\n"}});
  Type("cat\ndog");
  form.PreviewClick();
  ASSERT_EQ(view.previews.size(), 1u);
  // a.txt has two matches and sub/b.txt one, which makes 3 in 2 files. c.txt has none, so it is
  // neither counted nor listed.
  EXPECT_EQ(view.preview_summaries[0], "Done: found 3, would replace 3 in 2 files");
  // The list names files as the system writes paths.
#ifdef _WIN32
  EXPECT_EQ(view.preview_files[0], (std::vector<std::string>{"sub\\b.txt", "a.txt"}));
#else
  EXPECT_EQ(view.preview_files[0], (std::vector<std::string>{"sub/b.txt", "a.txt"}));
#endif
  EXPECT_EQ(view.labels[Label::LTotalReplaced], "3");
}

TEST_F(FormRunsTest, ReplaceAllGivesTheBytesOfADirectRun) {
  const Tree tree{{"a.txt", "Cat\r\ncat\n"}, {"sub/b.txt", "concat cat\x1a" "cat"}, {"c.txt", "dog\n"}};
  ScratchDir direct;
  MakeTree(dir.path(), tree);
  MakeTree(direct.path(), tree);
  view.checks[Check::cbWholeWord] = true;
  view.checks[Check::LConfirm] = true;  // the real run asks; the preview does not
  Type("cat\nbird");

  // With this answer the one PreviewClick() below goes on from the preview to the real run, so no
  // separate start is needed for the first tree.
  view.preview_answer = PreviewAnswer::kReplaceAll;
  form.PreviewClick();
  ASSERT_EQ(view.previews.size(), 1u);
  EXPECT_EQ(view.confirmed_lines.size(), 3u) << "only the real run asks";

  view.edits[Edit::LDirectory] = direct.path();
  form.StartButtonClick();
  EXPECT_EQ(ReadTree(dir.path()), ReadTree(direct.path()));
  // Two runs that both changed nothing would also leave equal trees; this rules that out.
  EXPECT_NE(ReadTree(dir.path()), tree);
  EXPECT_EQ(view.labels[Label::LRunning], "Done");
}

// Without "Case sensitive" letters beyond ASCII fold too; whole word keeps
// the window's ASCII word characters.
TEST_F(FormRunsTest, IgnoringCaseFoldsUnicodeLetters) {
  MakeTree(dir.path(), {{"a.txt", "CAFÉ au lait\r\nCafé\rcafe\n"}, {"b.txt", "xÉ Éx\n"}});
  Type("café\ntea\né\ne");
  form.StartButtonClick();
  // In a.txt "CAFÉ" and "Café" match the first pair, while "cafe" stays because a plain e is not
  // é. In b.txt both É match the second pair. That gives 2 + 2 = 4 replacements.
  EXPECT_EQ(ReadTree(dir.path()), (Tree{{"a.txt", "tea au lait\r\ntea\rcafe\n"}, {"b.txt", "xe ex\n"}}));
  EXPECT_EQ(view.labels[Label::LTotalReplaced], "4");

  view.checks[Check::cbWholeWord] = true;
  MakeTree(dir.path(), {{"b.txt", "xÉ É Éx\n"}});
  form.StartButtonClick();
  // É is no word character here, but x is. So "xÉ" and "Éx" are refused because an x touches the
  // match, and only the É between spaces is replaced.
  EXPECT_EQ(ReadBytes(dir.path() + "/b.txt"), "xÉ e Éx\n");
}

TEST_F(FormRunsTest, SaveDiffWritesTheWholeDiff) {
  MakeTree(dir.path(), {{"a.txt", "cat\n"}, {"b.txt", "a cat\n"}});
  Type("cat\ndog");
  // The file is saved outside the searched folder, so it cannot become part of the tree being
  // previewed.
  const std::string saved = journal / "saved.diff";
  view.while_shown = [&](PreviewText& diff) { diff.SaveTo(saved); };
  form.PreviewClick();
  ASSERT_EQ(view.previews.size(), 1u);
  EXPECT_EQ(ReadBytes(saved), view.previews[0]);
  // Two empty texts would be equal as well, so the diff must also contain an added line.
  EXPECT_NE(view.previews[0].find("+dog"), std::string::npos);
}

TEST_F(FormRunsTest, PreviewStoppedByAbortShowsNoDialog) {
  MakeTree(dir.path(), {{"a.txt", "cat\n"}, {"b.txt", "cat\n"}});
  // Taking away the owner's write permission makes b.txt read-only, which is what brings up the
  // question answered below.
  fs::permissions(dir / "b.txt", fs::perms::owner_write, fs::perm_options::remove);
  view.read_only_answer = mrAbort;  // Abort in the read-only question stops the preview
  Type("cat\ndog");
  form.PreviewClick();
  EXPECT_TRUE(view.previews.empty());
  EXPECT_EQ(view.labels[Label::LRunning], "Stopped");
  EXPECT_TRUE(view.tools[Tool::bnStart]);
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "cat\n");
}

TEST(PreviewText, KeepsADiffBeyondMemoryAndShowsItsHead) {
  PreviewText diff(*Env::Default());
  const std::string line(1000, 'x');
  diff.BeginFile("a.txt");
  for (int i = 0; i < 5000; ++i) diff.Append(line + "\n");  // 5 MB through the scratch space
  EXPECT_EQ(diff.Size(), 5000u * 1001u);
  // A line is 1000 characters and its line end, so 1001 bytes are exactly the first line.
  EXPECT_EQ(diff.Head(1001), line + "\n");
  EXPECT_EQ(diff.Files().size(), 1u);
  // When everything is shown there is nothing to add, so the note is empty. Shifting by 20 gives
  // MiB: of 200 MiB the first 64 are shown and 136 remain.
  EXPECT_EQ(PreviewMoreText(diff.Size(), diff.Size()), "");
  EXPECT_EQ(PreviewMoreText(200u << 20, 64u << 20),
            "Shown: the first 64 MiB of 200 MiB; 136 MiB more are not shown. Save diff... writes the whole diff.");
}

TEST(PreviewText, NamesFilesFromTheDirectoryBoxFolder) {
  EXPECT_EQ(PreviewName("/home/u/tree/sub/a.txt", "/home/u/tree"), "sub/a.txt");
  EXPECT_EQ(PreviewName("/home/u/tree/sub/a.txt", "/home/u/tree/"), "sub/a.txt");
  EXPECT_EQ(PreviewName("/a.txt", "/"), "a.txt");
  // "/home/u/treehouse" begins with the folder's text but is a different folder. The match must
  // end at a separator, otherwise the full path is kept.
  EXPECT_EQ(PreviewName("/home/u/treehouse/a.txt", "/home/u/tree"), "/home/u/treehouse/a.txt");
}

// --- All or nothing -------------------------------------------------------------

struct EndCase {
  const char* name;
  bool press_stop;  // Stop pressed during the third question, else Abort answers it
};

class AllOrNothingStopped : public FormRunsTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(AllOrNothingStopped, PutsBackEveryFileItReplaced) {
  const Tree tree{{"a.txt", "cat\n"}, {"b.txt", "cat\n"}, {"c.txt", "cat\n"}, {"d.txt", "cat\n"}};
  MakeTree(dir.path(), tree);
  view.options[Option::cbAllOrNothing] = true;
  view.checks[Check::LConfirm] = true;
  // Questions are numbered from 1. The first two get Yes, so two files are already replaced when
  // the third is asked. In the Stop case the answer is still Yes, so only StopClick() can be what
  // ends the run.
  view.confirm_script = [this](int asked) {
    if (asked < 3) return mrYes;
    if (GetParam().press_stop) {
      form.StopClick();
      return mrYes;
    }
    return mrAbort;
  };
  Type("cat\ndog");
  form.StartButtonClick();

  EXPECT_EQ(ReadTree(dir.path()), tree);
  // Only the two committed files count. The third was still being asked about and d.txt was not
  // reached.
  EXPECT_EQ(view.labels[Label::LRunning], "Rolled back: 2 files put back");
  EXPECT_EQ(view.labels[Label::LTotalReplaced], "0") << "the counters say what is on disk";
  EXPECT_EQ(view.labels[Label::LNbReplacedInFile], "0");
  EXPECT_TRUE(view.informed.empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, AllOrNothingStopped,
                         ::testing::Values(EndCase{"Stop", true}, EndCase{"Abort", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormRunsTest, AllOrNothingPutsBackAfterAFailureThenRaisesIt) {
  const Tree tree{{"a.txt", "cat\n"}, {"b.txt", "cat\n"}, {"c.txt", "cat\n"}};
  MakeTree(dir.path(), tree);
  view.options[Option::cbAllOrNothing] = true;
  // The renames are counted over the whole run: the first belongs to the journal, the second
  // commits one file and the third fails. One file is therefore replaced and has to be put back.
  env.FailNth(FaultOp::kRename, 3, EACCES);  // the second file's commit (the journal renames first)
  Type("cat\ndog");
  // The error reaches the caller only after the rollback, so the tree and the labels can be
  // checked right after the throw. Start must be enabled again on this path too.
  EXPECT_THROW(form.StartButtonClick(), KavError);
  EXPECT_EQ(ReadTree(dir.path()), tree);
  EXPECT_EQ(view.labels[Label::LRunning], "Rolled back: 1 file put back");
  EXPECT_EQ(view.labels[Label::LTotalReplaced], "0");
  EXPECT_TRUE(view.tools[Tool::bnStart]);
}

TEST_F(FormRunsTest, AllOrNothingKeepsARunThatEndsWhole) {
  MakeTree(dir.path(), {{"a.txt", "cat\n"}, {"b.txt", "cat\n"}});
  view.options[Option::cbAllOrNothing] = true;
  Type("cat\ndog");
  form.StartButtonClick();
  EXPECT_EQ(ReadTree(dir.path()), (Tree{{"a.txt", "dog\n"}, {"b.txt", "dog\n"}}));
  EXPECT_EQ(view.labels[Label::LRunning], "Done");
  EXPECT_EQ(view.labels[Label::LTotalReplaced], "2");
}

TEST_F(FormRunsTest, WithoutAllOrNothingAStoppedRunKeepsItsCommits) {
  MakeTree(dir.path(), {{"a.txt", "cat\n"}, {"b.txt", "cat\n"}});
  view.checks[Check::LConfirm] = true;
  // The first question gets Yes and the second Abort, so exactly one file is replaced before the
  // run stops, and it stays replaced.
  view.confirm_script = [](int asked) { return asked < 2 ? mrYes : mrAbort; };
  Type("cat\ndog");
  form.StartButtonClick();
  const Tree after = ReadTree(dir.path());
  // Only the presence of both files is checked, not which of them changed, so the test does not
  // depend on the order in which the run visits them.
  EXPECT_EQ(after.count("a.txt") + after.count("b.txt"), 2u);
  EXPECT_EQ(view.labels[Label::LRunning], "Stopped");
  EXPECT_EQ(view.labels[Label::LTotalReplaced], "1");
}

// --- Regular expressions ------------------------------------------------------------

#ifdef KAV_REGEX
TEST_F(FormRunsTest, RegexPairTakesGroupsAsKavCliDoes) {
  const Tree tree{{"a.txt", "Cat sat on the mat\r\ncot\n"}};
  MakeTree(dir.path(), tree);
  view.options[Option::cbRegex] = true;
  Type("c(?P<v>[ao])t\n<$1|${v}|$0|$$>\n\\bs(a)t\n$1$1");
  form.StartButtonClick();
  // For "Cat" the group is a, so $1 and ${v} give a, $0 gives the whole match with its own case
  // and $$ a single dollar sign. "sat" becomes "aa" by the second pair, and "mat" matches neither.
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "<a|a|Cat|$> aa on the mat\r\n<o|o|cot|$>\n");
  EXPECT_TRUE(view.informed.empty());
#ifdef KAV_CLI_PATH
  // dir already holds the replaced text, so the command line tool needs a fresh copy of the
  // original tree.
  ScratchDir copy;
  MakeTree(copy.path(), tree);
  // The single quotes keep the shell from expanding $1, ${v} and $$ before the tool sees them.
  KavCli(copy.path(), "-E -i --no-undo . 'c(?P<v>[ao])t' '<$1|${v}|$0|$$>' '\\bs(a)t' '$1$1'");
  EXPECT_EQ(ReadTree(copy.path()), ReadTree(dir.path()));
#endif
}

TEST_F(FormRunsTest, BadPatternIsRefusedBeforeAnyFileIsRead) {
  MakeTree(dir.path(), {{"a.txt", "cat\n"}});
  view.options[Option::cbRegex] = true;
  env.FailNth(FaultOp::kOpenForRead, 1, EACCES, FaultMode::kPersistent);  // a read would fail the run
  Type("cat\ndog\n(unclosed\nx");
  form.StartButtonClick();
  ASSERT_EQ(view.informed.size(), 1u);
  EXPECT_NE(view.informed[0].find("pair 2"), std::string::npos) << view.informed[0];
  EXPECT_NE(view.informed[0].find("missing )"), std::string::npos) << view.informed[0];
  // The fault alone would show only that no read failed the run; the count shows that no file was
  // opened for reading at all. The valid first pair must not start any work either.
  EXPECT_EQ(env.Calls(FaultOp::kOpenForRead), 0);
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "cat\n");
  EXPECT_FALSE(state.RunInProgress);
}

TEST_F(FormRunsTest, EmptyPatternIsRefusedAsKavCliRefusesIt) {
  MakeTree(dir.path(), {{"a.txt", "cat\n"}});
  view.options[Option::cbRegex] = true;
  // The third line is empty, and it is the search text of the second pair; "x" is its replacement.
  Type("cat\ndog\n\nx");
  form.StartButtonClick();
  EXPECT_EQ(view.informed, (std::vector<std::string>{"the search text of pair 2 is empty"}));
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "cat\n");
}
#else
TEST_F(FormRunsTest, RegexIsRefusedWhereTheBuildHasNone) {
  MakeTree(dir.path(), {{"a.txt", "cat\n"}});
  view.options[Option::cbRegex] = true;
  Type("cat\ndog");
  form.StartButtonClick();
  // The refusal is one message to the user and not an exception. Its wording is left open here,
  // but the file must keep its bytes.
  ASSERT_EQ(view.informed.size(), 1u);
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "cat\n");
}
#endif

}  // namespace
}  // namespace kav::window
