// The main window's behaviour without a toolkit: a recording FormView stands
// for the controls. The pair count and Start while the pairs are edited, a
// whole run with its labels and tool bar, the validation message, the
// messages let through during a run, pairs files and the first activation.
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "tests/engine/scratch_dir.h"
#include "tests/window/recording_view.h"
#include "window/main_form.h"
#ifdef _WIN32
#include "platform/win32_windows.h"
#endif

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

// Whatever the bytes, a list loaded and saved again is the file it came
// from: valid UTF-8 as it is, anything else in the code page (on Linux
// Windows-1252, on Windows the ANSI code page).
class MainFormHighByte : public MainFormTest, public ::testing::WithParamInterface<int> {};

TEST_P(MainFormHighByte, LoadAndSaveGiveTheSameBytes) {
  const char byte = static_cast<char>(GetParam());
  const std::string pairs = std::string("caf") + byte + "\r\ncafe\r\n";
  WriteBytes(dir / "in.txt", pairs);
  form.LoadPairsFile(dir / "in.txt");
  EXPECT_EQ(view.labels[Label::LNbPairs], "1");
  form.SavePairsFile(dir / "out.txt");
  EXPECT_EQ(ReadBytes(dir / "out.txt"), pairs);
}

INSTANTIATE_TEST_SUITE_P(Bytes, MainFormHighByte, ::testing::Range(0x80, 0x100));

TEST_F(MainFormTest, EveryHighByteInOneListSurvivesLoadAndSave) {
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high.push_back(static_cast<char>(b));
  const std::string pairs = high + "\r\nx" + high + "\r\n";
  WriteBytes(dir / "in.txt", pairs);
  form.LoadPairsFile(dir / "in.txt");
  form.SavePairsFile(dir / "out.txt");
  EXPECT_EQ(ReadBytes(dir / "out.txt"), pairs);
}

TEST_F(MainFormTest, PairsFilesAreSavedInTheEncodingTheyCameIn) {
  // UTF-8 behind the mark stays so, even where the code page would do.
  WriteBytes(dir / "bom.txt", "\xEF\xBB\xBF" "caf\xC3\xA9\r\ntea\r\n");
  form.LoadPairsFile(dir / "bom.txt");
  EXPECT_EQ(view.editor, "caf\xC3\xA9\ntea\n");
  Type("caf\xC3\xA9\nth\xC3\xA9\n");
  form.SavePairsFile(dir / "bom.txt");
  EXPECT_EQ(ReadBytes(dir / "bom.txt"), "\xEF\xBB\xBF" "caf\xC3\xA9\r\nth\xC3\xA9\r\n");
#ifndef _WIN32
  // Not UTF-8: read as Windows-1252, not as bytes no editor can show.
  WriteBytes(dir / "ansi.txt", "caf\xE9\r\n\x80\r\n");
  form.LoadPairsFile(dir / "ansi.txt");
  EXPECT_EQ(view.editor, "caf\xC3\xA9\n\xE2\x82\xAC\n");
  // A character the code page lacks is not lost: the list goes to UTF-8.
  Type("caf\xC3\xA9\n\xE2\x82\xAC \xE2\x86\x92\n");
  form.SavePairsFile(dir / "ansi.txt");
  EXPECT_EQ(ReadBytes(dir / "ansi.txt"), "\xEF\xBB\xBF" "caf\xC3\xA9\r\n\xE2\x82\xAC \xE2\x86\x92\r\n");
#endif
}

TEST_F(MainFormTest, NewListIsSavedInTheSystemsEncoding) {
  Type("caf\xC3\xA9\nth\xC3\xA9");
  form.SavePairsFile(dir / "new.txt");
#ifdef _WIN32
  // On Windows in the ANSI code page, which holds every character here.
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP();
  EXPECT_EQ(ReadBytes(dir / "new.txt"), "caf\xE9\r\nth\xE9");
  Type("caf\xC3\xA9\n\xE2\x86\x92");  // no arrow in Windows-1252
  form.SavePairsFile(dir / "new.txt");
  EXPECT_EQ(ReadBytes(dir / "new.txt"), "\xEF\xBB\xBF" "caf\xC3\xA9\r\n\xE2\x86\x92");
#else
  EXPECT_EQ(ReadBytes(dir / "new.txt"), "caf\xC3\xA9\r\nth\xC3\xA9");
#endif
}

// Saving over a list replaces it in one step: whichever call fails, in
// whichever way, the old list is there whole (or, where the failure came
// after the rename, the new one), and nothing else is left in the folder.
class MainFormSaveFaults : public MainFormTest, public ::testing::WithParamInterface<FaultMode> {};

TEST_P(MainFormSaveFaults, OldListSurvivesAnyFailingCall) {
  const std::string old_list = "old\r\nlist\r\n";
  const std::string new_list = "new\r\nlist\r\n";
  Type("new\nlist\n");
  int sweeps = 0;
  for (int op = 0; op < kFaultOpCount; ++op) {
    for (int n = 1;; ++n) {
      WriteBytes(dir / "pairs.txt", old_list);
      FaultInjectingEnv env;
      form.SetEnv(env);
      env.FailNth(static_cast<FaultOp>(op), n, EIO, GetParam());
      bool saved = true;
      try {
        form.SavePairsFile(dir / "pairs.txt");
      } catch (const KavError&) {
        saved = false;
      }
      form.SetEnv(*Env::Default());
      const std::string now = ReadBytes(dir / "pairs.txt");
      SCOPED_TRACE(std::string(FaultOpName(static_cast<FaultOp>(op))) + " call " + std::to_string(n));
      if (saved) {
        EXPECT_EQ(now, new_list);
      } else {
        EXPECT_TRUE(now == old_list || now == new_list) << now;
      }
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
      EXPECT_EQ(names, std::vector<std::string>{"pairs.txt"});
      if (env.TotalFaults() == 0) break;
      ++sweeps;
    }
  }
  EXPECT_GE(sweeps, 5);  // the create, write, sync, rename and folder sync at least
}

INSTANTIATE_TEST_SUITE_P(Modes, MainFormSaveFaults,
                         ::testing::Values(FaultMode::kTransient, FaultMode::kPersistent),
                         [](const auto& info) {
                           return std::string(info.param == FaultMode::kTransient ? "Transient" : "Persistent");
                         });

TEST_F(MainFormTest, SaveKeepsTheFilesBitsAndRefusesAReadOnlyOne) {
  WriteBytes(dir / "pairs.txt", "old\r\nlist\r\n");
  Type("new\nlist\n");
#ifndef _WIN32
  std::filesystem::permissions(dir / "pairs.txt", std::filesystem::perms(0640));
  form.SavePairsFile(dir / "pairs.txt");
  EXPECT_EQ(std::filesystem::status(dir / "pairs.txt").permissions(), std::filesystem::perms(0640));
  // Saved through a link: the file it leads to takes the list, the link stays.
  std::filesystem::create_symlink(dir / "pairs.txt", dir / "link.txt");
  Type("via\nlink\n");
  form.SavePairsFile(dir / "link.txt");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
  EXPECT_EQ(ReadBytes(dir / "pairs.txt"), "via\r\nlink\r\n");
#endif
  std::filesystem::permissions(dir / "pairs.txt", std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                                      std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  const std::string before = ReadBytes(dir / "pairs.txt");
  EXPECT_THROW(form.SavePairsFile(dir / "pairs.txt"), EFCreateError);
  EXPECT_EQ(ReadBytes(dir / "pairs.txt"), before);
  std::filesystem::permissions(dir / "pairs.txt", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

}  // namespace
}  // namespace kav::window
