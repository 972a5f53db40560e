// The main window's behaviour without a toolkit: a recording FormView stands
// for the controls. The pair count and Start while the pairs are edited, a
// whole run with its labels and tool bar, the validation message, the
// messages let through during a run, pairs files and the first activation.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "platform/env.h"
#include "tests/engine/scratch_dir.h"
#include "tests/window/recording_view.h"
#include "window/main_form.h"

namespace kav::window {
namespace {

using kav::testing::ReadBytes;
using kav::testing::ScratchDir;
using kav::testing::WriteBytes;
using testing::RecordingView;

class MainFormTest : public ::testing::Test {
 protected:
  MainFormTest() { form.SetRunControl(&control); }

  // Types the pairs into the editor; the toolkit raises the change event.
  void Type(const std::string& text) {
    view.editor = text;
    form.Memo1Change();
  }

  RecordingView view;
  RunState state;
  MainForm form{state, view};
  RunControl control{state, form, *Env::Default()};
  ScratchDir dir;
};

struct PairCountCase {
  const char* name;
  const char* text;
  const char* pairs;
  bool start;
};

class MainFormPairCount : public MainFormTest, public ::testing::WithParamInterface<PairCountCase> {};

TEST_P(MainFormPairCount, LabelAndStartFollowTheEditor) {
  Type(GetParam().text);
  EXPECT_EQ(view.labels[Label::LNbPairs], GetParam().pairs);
  EXPECT_EQ(view.tools[Tool::bnStart], GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(Cases, MainFormPairCount,
                         ::testing::Values(PairCountCase{"Empty", "", "0", false},
                                           PairCountCase{"OneLine", "cat", "0", false},
                                           PairCountCase{"OnePair", "cat\ndog", "1", true},
                                           PairCountCase{"OnePairAndBreak", "cat\ndog\n", "1", true},
                                           PairCountCase{"ThreeLines", "a\nb\nc", "1", true},
                                           PairCountCase{"EmptyReplacement", "a\n\n", "1", true},
                                           PairCountCase{"TwoPairs", "a\nb\nc\nd", "2", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainFormTest, RunShowsItsCountersAndReturnsTheToolBarToIdle) {
  WriteBytes(dir / "a.txt", "cat cat\r\ncat\r\n");
  WriteBytes(dir / "b.dat", "cat\n");
  view.edits[Edit::LDirectory] = dir.path();
  view.edits[Edit::LWildCard] = "*.txt";
  view.checks[Check::LConfirm] = true;
  view.confirm_answer = mrYes;
  Type("cat\ndog");
  view.tool_changes.clear();

  form.StartButtonClick();

  EXPECT_EQ(ReadBytes(dir / "a.txt"), "dog dog\r\ndog\r\n");
  EXPECT_EQ(ReadBytes(dir / "b.dat"), "cat\n");
  EXPECT_EQ(view.confirmed_lines.size(), 3u);
  EXPECT_EQ(view.confirmed_lines.front(), "cat cat -> dog cat");
  EXPECT_EQ(view.labels[Label::LRunning], "Done");
  EXPECT_EQ(view.labels[Label::LFileName], dir / "a.txt");
  EXPECT_EQ(view.labels[Label::LTotalFound], "3");
  EXPECT_EQ(view.labels[Label::LTotalReplaced], "3");
  EXPECT_EQ(view.labels[Label::LNBFoundInFile], "3");
  EXPECT_EQ(view.labels[Label::LNbReplacedInFile], "3");
  EXPECT_TRUE(view.status_enabled);
  EXPECT_EQ(view.reuse_box_cleared, 1);
  EXPECT_GT(view.pumps, 0);  // one message at the start of each file at least
  // Stop comes on and Start goes off as the run begins; the reverse at its end.
  const std::vector<std::pair<Tool, bool>> expected = {
      {Tool::bnStop, true}, {Tool::bnStart, false}, {Tool::bnStart, true}, {Tool::bnStop, false}};
  EXPECT_EQ(view.tool_changes, expected);
}

TEST_F(MainFormTest, OptionsAreReadFromTheControls) {
  WriteBytes(dir / "a.TXT", "Cat cat concat\n");
  view.edits[Edit::LDirectory] = dir.path();
  view.checks = {{Check::cbCase, true}, {Check::cbWholeWord, true}, {Check::LConfirm, false}};
  Type("cat\ndog");
  form.StartButtonClick();
  EXPECT_EQ(ReadBytes(dir / "a.TXT"), "Cat dog concat\n");

  view.checks[Check::cbSimulate] = true;
  view.checks[Check::cbCase] = false;
  form.StartButtonClick();
  EXPECT_EQ(ReadBytes(dir / "a.TXT"), "Cat dog concat\n");  // simulated: nothing written
  EXPECT_EQ(view.labels[Label::LTotalFound], "1");
}

TEST_F(MainFormTest, OddPairListIsRefusedWithTheMessageAndChangesNothing) {
  view.edits[Edit::LDirectory] = dir.path();
  Type("cat\ndog\nmouse");
  view.labels.clear();
  form.StartButtonClick();
  ASSERT_EQ(view.informed.size(), 1u);
  EXPECT_EQ(view.informed[0], "You must specify 1 or more pairs of search/replace strings");
  EXPECT_EQ(view.labels.count(Label::LRunning), 0u);
  EXPECT_EQ(view.labels.count(Label::LTotalFound), 0u);
  EXPECT_TRUE(view.tools[Tool::bnStart]);
  EXPECT_FALSE(view.tools[Tool::bnStop]);
}

TEST_F(MainFormTest, PairsFilesAreReadAndWrittenByTheirFormat) {
  WriteBytes(dir / "in.txt", std::string("a\r\nb\rc\nd\0ignored", 17));
  view.chosen_file = dir / "in.txt";
  form.LoadButtonClick();
  EXPECT_EQ(view.editor, "a\nb\nc\nd");
  EXPECT_EQ(view.labels[Label::LNbPairs], "2");
  EXPECT_EQ(form.PairText(), "a\nb\nc\nd");

  view.chosen_file = dir / "out.txt";
  form.SaveButtonClick();
  EXPECT_EQ(ReadBytes(dir / "out.txt"), "a\r\nb\r\nc\r\nd");

  // The same text again: no change event (the label keeps what a test put).
  view.labels[Label::LNbPairs] = "unchanged";
  view.chosen_file = dir / "out.txt";
  form.LoadButtonClick();
  EXPECT_EQ(view.labels[Label::LNbPairs], "unchanged");

  // A cancelled dialog reads and writes nothing.
  view.chosen_file.clear();
  view.editor = "typed";
  form.LoadButtonClick();
  form.SaveButtonClick();
  EXPECT_EQ(view.editor, "typed");
  EXPECT_EQ(ReadBytes(dir / "out.txt"), "a\r\nb\r\nc\r\nd");
}

TEST_F(MainFormTest, DefaultPairsFileIsLoadedAtTheFirstActivationOnly) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  struct Back {
    std::filesystem::path path;
    ~Back() { std::filesystem::current_path(path); }
  } back{before};
  WriteBytes("KAV.TXT", "cat\r\ndog\r\n");
  form.FormActivate();
  EXPECT_TRUE(form.Activated());
  EXPECT_EQ(view.editor, "cat\ndog\n");
  EXPECT_TRUE(view.tools[Tool::bnStart]);

  Type("edited\nby hand");
  form.FormActivate();
  EXPECT_EQ(view.editor, "edited\nby hand");
}

TEST_F(MainFormTest, MissingDefaultPairsFileLeavesTheEditorEmpty) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::filesystem::create_directory("KAV.TXT");  // a directory is not a pairs file
  form.FormActivate();
  std::filesystem::current_path(before);
  EXPECT_EQ(view.editor, "");
  EXPECT_FALSE(view.tools[Tool::bnStart]);
}

}  // namespace
}  // namespace kav::window
