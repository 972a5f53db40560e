// The window's Undo without a toolkit: the latest run made in the directory
// box's folder, named in a question, taken back run by run; runs elsewhere
// left alone, a run still going refused, the button unavailable when there
// is nothing to undo; and kav-cli and the window sharing one journal.
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/engine/scratch_dir.h"
#include "tests/window/form_rig.h"
#include "window/form_layout.h"
#include "window/main_form.h"

namespace kav::window {
namespace {

using kav::testing::ReadBytes;
using kav::testing::ScratchDir;
using kav::testing::WriteBytes;

// A window over one journal.
struct Window : testing::FormRig {
  explicit Window(const std::string& journal) {
    control.SetJournalDirectory(journal);
    view.edits[Edit::LWildCard] = "*.*";
    view.checks[Check::LConfirm] = false;
  }
  // One run over `folder` with `pairs`.
  void Run(const std::string& folder, const std::string& pairs) {
    view.edits[Edit::LDirectory] = folder;
    Type(pairs);
    form.StartButtonClick();
  }
  void Undo(const std::string& folder) {
    view.edits[Edit::LDirectory] = folder;
    form.UndoClick();
  }
  bool UndoAvailable(const std::string& folder) {
    view.edits[Edit::LDirectory] = folder;
    form.UpdateUndo();
    return view.enabled[Control::bnUndo];
  }
};

class FormUndoTest : public ::testing::Test {
 protected:
  // The journal kav-cli keeps with XDG_STATE_HOME set to `state_home`.
  ScratchDir state_home;
  const std::string journal = state_home / "kav";
  ScratchDir dir;
  Window window{journal};
};

// "Undo the run of <date time> in <folder> (<pairs>), <N> files?"
void ExpectQuestion(const std::string& question, const std::string& folder, const std::string& rest) {
  static const std::regex when(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  const std::string head = "Undo the run of ";
  ASSERT_EQ(question.substr(0, head.size()), head) << question;
  ASSERT_GT(question.size(), head.size() + 19) << question;
  EXPECT_TRUE(std::regex_match(question.substr(head.size(), 19), when)) << question;
  EXPECT_EQ(question.substr(head.size() + 19), " in " + folder + " " + rest);
}

TEST_F(FormUndoTest, StepsBackRunByRunAfterNamingEach) {
  WriteBytes(dir / "a.txt", "cat\n");
  WriteBytes(dir / "b.txt", "cat cat\n");
  window.Run(dir.path(), "cat\ndog");
  window.Run(dir.path(), "dog\ncow\nnone\nnil");
  ASSERT_EQ(ReadBytes(dir / "b.txt"), "cow cow\n");
  EXPECT_TRUE(window.view.enabled[Control::bnUndo]) << "a run was made here";
  EXPECT_EQ(window.view.hints[Control::bnUndo], RowOf(Control::bnUndo).hint);

  window.Undo(dir.path());
  ASSERT_EQ(window.view.questions.size(), 1u);
  ExpectQuestion(window.view.questions[0], dir.path(), "('dog' -> 'cow', 'none' -> 'nil'), 2 files?");
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "dog\n");
  EXPECT_EQ(ReadBytes(dir / "b.txt"), "dog dog\n");
  EXPECT_EQ(window.view.labels[Label::LRunning], "Undone: 2 files restored");
  EXPECT_TRUE(window.view.informed.empty()) << window.view.informed[0];
  EXPECT_TRUE(window.view.enabled[Control::bnUndo]) << "the run before is next";

  window.Undo(dir.path());
  ASSERT_EQ(window.view.questions.size(), 2u);
  ExpectQuestion(window.view.questions[1], dir.path(), "('cat' -> 'dog'), 2 files?");
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "cat\n");
  EXPECT_EQ(ReadBytes(dir / "b.txt"), "cat cat\n");

  EXPECT_FALSE(window.view.enabled[Control::bnUndo]);
  EXPECT_EQ(window.view.hints[Control::bnUndo], "Nothing to undo: every run made in this folder was undone already");
  window.Undo(dir.path());  // a key pressed all the same
  EXPECT_EQ(window.view.questions.size(), 2u);
  EXPECT_EQ(window.view.informed,
            std::vector<std::string>{"Nothing to undo: every run made in this folder was undone already."});
}

TEST_F(FormUndoTest, NoChangesNothingAndAChangedFileIsLeftAndNamed) {
  WriteBytes(dir / "a.txt", "cat\n");
  WriteBytes(dir / "b.txt", "cat\n");
  window.Run(dir.path(), "cat\ndog");
  WriteBytes(dir / "b.txt", "edited since\n");

  window.view.answer_yes = false;
  window.Undo(dir.path());
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "dog\n");
  EXPECT_EQ(window.view.labels[Label::LRunning], "Done");

  window.view.answer_yes = true;
  window.Undo(dir.path());
  EXPECT_EQ(window.view.questions.size(), 2u);
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "cat\n");
  EXPECT_EQ(ReadBytes(dir / "b.txt"), "edited since\n");
  EXPECT_EQ(window.view.labels[Label::LRunning], "Undone: 1 file restored");
  const std::string left = "These files were left as they are:\n" + (dir / "b.txt") + ": changed since the run";
  EXPECT_EQ(window.view.informed, std::vector<std::string>{left});
}

// The latest run is the one of the directory box's folder: its tree holds
// the folder, or lies inside it.
TEST_F(FormUndoTest, TakesOnlyARunOfTheFolderInTheBox) {
  ScratchDir other;
  std::filesystem::create_directory(dir / "sub");
  WriteBytes(dir / "sub/a.txt", "cat\n");
  WriteBytes(other / "o.txt", "cat\n");
  window.Run(dir / "sub", "cat\ndog");
  window.Run(other.path(), "cat\ndog");  // later, elsewhere

  EXPECT_FALSE(window.UndoAvailable(dir / "sub2"));
  EXPECT_EQ(window.view.hints[Control::bnUndo], "Nothing to undo: no run was made in this folder");
  EXPECT_TRUE(window.UndoAvailable(dir.path())) << "a run inside the folder";
  EXPECT_TRUE(window.UndoAvailable(dir / "sub/deeper")) << "a run whose tree holds the folder";

  window.Undo(dir.path());
  ASSERT_EQ(window.view.questions.size(), 1u);
  ExpectQuestion(window.view.questions[0], dir / "sub", "('cat' -> 'dog'), 1 file?");
  EXPECT_EQ(ReadBytes(dir / "sub/a.txt"), "cat\n");
  EXPECT_EQ(ReadBytes(other / "o.txt"), "dog\n") << "the run elsewhere stays";
  EXPECT_FALSE(window.UndoAvailable(dir.path()));
  EXPECT_TRUE(window.UndoAvailable(other.path()));
}

TEST_F(FormUndoTest, UnavailableWithNothingToUndoAndDuringARun) {
  EXPECT_FALSE(window.UndoAvailable(dir.path()));
  EXPECT_EQ(window.view.hints[Control::bnUndo], "Nothing to undo: no run was made in this folder");

  WriteBytes(dir / "a.txt", "cat\n");
  window.view.checks[Check::LConfirm] = true;
  bool during = true;
  window.view.confirm_script = [&](int) {
    window.form.UpdateUndo();  // the directory box edited during the run
    during = window.view.enabled[Control::bnUndo];
    EXPECT_EQ(window.view.hints[Control::bnUndo], "Undo waits until the run has ended");
    return mrYes;
  };
  window.Run(dir.path(), "cat\ndog");
  EXPECT_FALSE(during);
  EXPECT_TRUE(window.view.enabled[Control::bnUndo]) << "available again once the run has ended";

  Window without_journal("");
  EXPECT_FALSE(without_journal.UndoAvailable(dir.path()));
  EXPECT_EQ(without_journal.view.hints[Control::bnUndo],
            "Nothing to undo: runs are not kept without a state directory");
}

// Another window's run, still going, stands for another process's: its
// journal is held by its run, however it is made.
TEST_F(FormUndoTest, ARunStillGoingIsRefused) {
  WriteBytes(dir / "a.txt", "cat\n");
  WriteBytes(dir / "b.txt", "cat\n");
  Window running(journal);
  running.view.checks[Check::LConfirm] = true;
  running.view.confirm_script = [&](int asked) {
    if (asked == 2) window.Undo(dir.path());  // the first file is replaced by now
    return mrYes;
  };
  running.Run(dir.path(), "cat\ndog");

  EXPECT_TRUE(window.view.questions.empty()) << "refused before asking";
  ASSERT_EQ(window.view.informed.size(), 1u);
  EXPECT_NE(window.view.informed[0].find(" is still going (process "), std::string::npos) << window.view.informed[0];
  EXPECT_NE(window.view.informed[0].find("it cannot be undone before it ends."), std::string::npos);
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "dog\n");
  EXPECT_EQ(ReadBytes(dir / "b.txt"), "dog\n");

  window.Undo(dir.path());  // once it has ended
  EXPECT_EQ(window.view.questions.size(), 1u);
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "cat\n");
  EXPECT_EQ(ReadBytes(dir / "b.txt"), "cat\n");
}

#ifdef KAV_CLI_PATH
// Standard output of `arguments` to kav-cli, run in `directory` with the
// journal of `state_home`.
std::string KavCli(const std::string& state_home, const std::string& directory, const std::string& arguments) {
  return testing::OutputOf("cd '" + directory + "' && XDG_STATE_HOME='" + state_home + "' '" KAV_CLI_PATH "' " +
                           arguments + " 2>&1");
}

TEST_F(FormUndoTest, KavCliAndTheWindowTakeBackEachOthersRuns) {
  WriteBytes(dir / "a.txt", "cat\n");
  window.Run(dir.path(), "cat\ndog");
  EXPECT_NE(KavCli(state_home.path(), dir.path(), "--runs").find(dir.path() + "  'cat' -> 'dog'"), std::string::npos);
  KavCli(state_home.path(), dir.path(), "--undo");
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "cat\n");

  KavCli(state_home.path(), dir.path(), ". cat bird");
  ASSERT_EQ(ReadBytes(dir / "a.txt"), "bird\n");
  EXPECT_TRUE(window.UndoAvailable(dir.path()));
  window.Undo(dir.path());
  ASSERT_EQ(window.view.questions.size(), 1u);
  ExpectQuestion(window.view.questions[0], dir.path() + "/.", "('cat' -> 'bird'), 1 file?");
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "cat\n");
}
#endif

}  // namespace
}  // namespace kav::window
