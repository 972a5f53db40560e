// The journal of a run made through RunControl, as the window makes it:
// originals kept by a copy where no link can be made, a run whose original
// cannot be kept leaves its file as it was, and the oldest runs go first.
#include "engine/journal/run_journal.h"
#include "engine/journal/run_catalogue.h"
#include "engine/journal/undo.h"
#include "engine/commit/replace_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/errors.h"
#include "engine/run_control.h"
#include "engine/run_state.h"
#include "platform/fault_env.h"
#include "scripted_window.h"
#include "temp_tree.h"

namespace kav {
namespace {

using testing::ScriptedWindow;
using testing::TempTree;

class RunJournalTest : public ::testing::Test {
 protected:
  RunJournalTest() {
    window_.SetPairs("cat\ndog");
    window_.directory = tree_.Root();
    window_.wildcard = "*.txt";
    control_.SetJournalDirectory(Journal());
  }
  std::string Journal() const { return state_dir_.Root() + "/state/kav"; }
  bool TreeHoldsTemp() const {
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree_.Root()))
      if (e.path().filename() == kTempFileName) return true;
    return false;
  }

  TempTree tree_, state_dir_;
  RunState state_;
  ScriptedWindow window_{&state_};
  FaultInjectingEnv env_;
  RunControl control_{state_, window_, env_};
};

TEST_F(RunJournalTest, KeepsACopyWhereNoLinkCanBeMadeAndUndoGivesItBack) {
  tree_.Write("a.txt", "a cat\n");
  tree_.Chmod("a.txt", 0640);
  const auto mode = tree_.Mode("a.txt");  // on Windows what the read-only bit tells
  env_.FailNth(FaultOp::kLink, 1, EXDEV, FaultMode::kPersistent);

  control_.StartButtonClick();
  ASSERT_EQ(tree_.Read("a.txt"), "a dog\n");
  ASSERT_FALSE(control_.LastRunId().empty());

  std::vector<KeptRun> runs = ListRuns(*Env::Default(), Journal());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].id, control_.LastRunId());
  EXPECT_EQ(runs[0].top, tree_.Root());
  EXPECT_EQ(runs[0].pairs, "cat\ndog");
  EXPECT_EQ(runs[0].files, 1u);
  EXPECT_EQ(runs[0].copied_bytes, 6u);

  UndoOutcome undo = UndoRun(*Env::Default(), Journal(), "");
  EXPECT_EQ(undo.restored, std::vector<std::string>{tree_.Path("a.txt")});
  EXPECT_TRUE(undo.failed.empty());
  EXPECT_EQ(tree_.Read("a.txt"), "a cat\n");
  EXPECT_EQ(tree_.Mode("a.txt"), mode);
#ifndef _WIN32  // no permission bits there; the user's own folder keeps it
  EXPECT_EQ(std::filesystem::status(Journal()).permissions(), std::filesystem::perms::owner_all);
#endif
}

struct KeepFailure {
  const char* name;
  FaultOp op;
  int err;
  IoCode shown;
};

class RunJournalFailureTest : public RunJournalTest, public ::testing::WithParamInterface<KeepFailure> {};

// Keeping the original is part of the commit: when it fails, the file
// stays as it was and the failure names it.
TEST_P(RunJournalFailureTest, LeavesTheFileAsItWas) {
  const KeepFailure& c = GetParam();
  tree_.Write("a.txt", "a cat\n");
  env_.FailNth(c.op, 1, c.err, FaultMode::kPersistent);
  try {
    control_.StartButtonClick();
    ADD_FAILURE() << "the run did not fail";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Code(), c.shown);
    EXPECT_EQ(e.Path(), tree_.Path("a.txt"));
  }
  EXPECT_EQ(tree_.Read("a.txt"), "a cat\n");
  EXPECT_FALSE(TreeHoldsTemp());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RunJournalFailureTest,
    ::testing::Values(KeepFailure{"NoRoomForTheLink", FaultOp::kLink, ENOSPC, kIoDiskFull},
                      KeepFailure{"NoJournalFolder", FaultOp::kCreateDirectory, EACCES, kIoAccessDenied},
                      KeepFailure{"RecordNotSynced", FaultOp::kSyncDirectory, EIO, static_cast<IoCode>(-EIO)}),
    [](const auto& info) { return std::string(info.param.name); });

// A run that failed part way counts only the files it replaced, in the
// totals it leaves and in its log alike; the files not replaced after all
// are not undone.
TEST_F(RunJournalTest, CountsOnlyTheFilesReplacedWhenTheRunFailsPartWay) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) tree_.Write(name, "a cat\n");
  // The run's description is the journal's first rename, a.txt's the next.
  env_.FailNth(FaultOp::kRename, 3, EACCES);
  EXPECT_THROW(control_.StartButtonClick(), EInOutError);
  std::vector<std::string> replaced;
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    if (tree_.Read(name) == "a dog\n") replaced.push_back(tree_.Path(name));
  ASSERT_EQ(replaced.size(), 1u);

  std::vector<KeptRun> from_totals = ListRuns(*Env::Default(), Journal());
  ASSERT_EQ(from_totals.size(), 1u);
  std::filesystem::remove(Journal() + "/" + from_totals[0].id + "/totals");
  std::vector<KeptRun> from_log = ListRuns(*Env::Default(), Journal());
  ASSERT_EQ(from_log.size(), 1u);
  for (const KeptRun& run : {from_totals[0], from_log[0]}) {
    EXPECT_EQ(run.files, 1u);
    EXPECT_EQ(run.bytes, 6u);
  }

  UndoOutcome undo = UndoRun(*Env::Default(), Journal(), "");
  EXPECT_EQ(undo.restored, replaced);
  EXPECT_TRUE(undo.left_alone.empty());
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(tree_.Read(name), "a cat\n") << name;
}

// The journal keeps whole paths, however the run's directory was given, so
// that an undo made from another current directory finds the files.
struct DirectoryForm {
  const char* name;
  std::string (*given)(const std::string& root);  // the run's directory with `root` current
};

class RunJournalPathTest : public RunJournalTest, public ::testing::WithParamInterface<DirectoryForm> {};

TEST_P(RunJournalPathTest, KeepsWholePathsForAnUndoFromElsewhere) {
  tree_.Write("sub/a.txt", "a cat\n");
  std::string before;
  ASSERT_EQ(Env::Default()->GetCurrentDirectory(&before), kIoOk);
  ASSERT_EQ(Env::Default()->SetCurrentDirectory(tree_.Root()), kIoOk);
  window_.directory = GetParam().given(tree_.Root());
  control_.StartButtonClick();
  ASSERT_EQ(Env::Default()->SetCurrentDirectory(before), kIoOk);
  ASSERT_EQ(tree_.Read("sub/a.txt"), "a dog\n");

  std::vector<KeptRun> runs = ListRuns(*Env::Default(), Journal());
  ASSERT_EQ(runs.size(), 1u);
  // Whole, and on Windows with its drive: "/tmp", "C:\".
  EXPECT_TRUE(IsAbsolutePath(runs[0].top) && runs[0].top.starts_with(tree_.Root().substr(0, 3))) << runs[0].top;
  UndoOutcome undo = UndoRun(*Env::Default(), Journal(), "");
  EXPECT_EQ(undo.restored.size(), 1u);
  EXPECT_TRUE(undo.left_alone.empty() && undo.failed.empty());
  EXPECT_EQ(tree_.Read("sub/a.txt"), "a cat\n");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RunJournalPathTest,
    ::testing::Values(DirectoryForm{"Relative", [](const std::string&) { return std::string("sub"); }},
                      DirectoryForm{"Dotted", [](const std::string&) { return std::string(".") + kPathSeparator + "sub"; }}
#ifdef _WIN32
                      ,
                      DirectoryForm{"FromTheDriveRoot", [](const std::string& root) { return root.substr(2) + "/sub"; }}
#endif
                      ),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunJournalTest, SimulateKeepsNothing) {
  tree_.Write("a.txt", "a cat\n");
  window_.simulate = true;
  control_.StartButtonClick();
  EXPECT_TRUE(control_.LastRunId().empty());
  EXPECT_TRUE(ListRuns(*Env::Default(), Journal()).empty());
}

TEST_F(RunJournalTest, DropsTheOldestRunsBeyondTheLimits) {
  tree_.Write("a.txt", "0\n");
  env_.FailNth(FaultOp::kLink, 1, EXDEV, FaultMode::kPersistent);
  for (int i = 0; i < 4; ++i) {
    window_.SetPairs(std::to_string(i) + "\n" + std::to_string(i + 1));
    control_.StartButtonClick();
  }
  ASSERT_EQ(ListRuns(*Env::Default(), Journal()).size(), 4u);

  // Two bytes a run: room for two runs' copies.
  PruneRuns(*Env::Default(), Journal(), JournalLimits{.runs = 20, .copied_bytes = 4}, "");
  std::vector<KeptRun> runs = ListRuns(*Env::Default(), Journal());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].pairs, "2\n3");
  EXPECT_EQ(runs[1].pairs, "3\n4");

  PruneRuns(*Env::Default(), Journal(), JournalLimits{.runs = 1}, runs[0].id);
  runs = ListRuns(*Env::Default(), Journal());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].pairs, "2\n3") << "the run named to keep stays";
}

// A power loss at any moment of a journaled run: whatever the run replaced
// has its record and original on disk, so an undo gives every file back.
// Where a power loss took the line naming the file a run made, undo tells
// the run's file by its size and checksum: a later edit of the same size
// stands.
struct LostMadeLine {
  const char* name;
  std::string edit;  // written over the run's text; empty: none
  bool restored;
};

class RunJournalLostLineTest : public RunJournalTest, public ::testing::WithParamInterface<LostMadeLine> {};

TEST_P(RunJournalLostLineTest, UndoTellsTheRunsTextByItsChecksum) {
  tree_.Write("a.txt", "a cat\n");
  control_.StartButtonClick();
  ASSERT_EQ(tree_.Read("a.txt"), "a dog\n");
  const std::string log = Journal() + "/" + control_.LastRunId() + "/log";
  std::string kept;
  std::ifstream in(log, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(" M ") == std::string::npos) kept += line + "\n";
  }
  in.close();
  ASSERT_NE(kept.size(), 0u);
  std::ofstream(log, std::ios::binary | std::ios::trunc) << kept;
  if (!GetParam().edit.empty()) tree_.Write("a.txt", GetParam().edit);

  UndoOutcome undo = UndoRun(*Env::Default(), Journal(), "");
  EXPECT_TRUE(undo.failed.empty());
  EXPECT_EQ(undo.restored.size(), GetParam().restored ? 1u : 0u);
  EXPECT_EQ(tree_.Read("a.txt"), GetParam().restored ? "a cat\n" : GetParam().edit);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunJournalLostLineTest,
                         ::testing::Values(LostMadeLine{"RunsText", "", true},
                                           LostMadeLine{"EditOfTheSameSize", "a cow\n", false},
                                           LostMadeLine{"LongerEdit", "a dog!\n", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunJournalCrashTest, EveryFileReplacedBeforeAPowerLossIsUndone) {
  const std::vector<std::string> names = {"a.txt", "b.txt", "sub/c.txt"};
  for (int n = 1;; ++n) {
    SCOPED_TRACE("power lost at call " + std::to_string(n));
    TempTree tree, state_dir;
    for (const std::string& name : names) tree.Write(name, "a cat\n");
    RunState state;
    ScriptedWindow window(&state);
    window.SetPairs("cat\ndog");
    window.directory = tree.Root();
    window.wildcard = "*.txt";
    window.recurse = true;
    FaultInjectingEnv env;
    RunControl control(state, window, env);
    const std::string journal = state_dir.Root() + "/kav";
    control.SetJournalDirectory(journal);

    env.CrashAtCall(n);
    try {
      control.StartButtonClick();
    } catch (const KavError&) {
      // What counts is what is on disk.
    }
    const bool crashed = env.Crashed();
    env.ApplyCrash();
    if (!crashed) {
      for (const std::string& name : names) EXPECT_EQ(tree.Read(name), "a dog\n") << name;
    }

    UndoOutcome undo = UndoRun(*Env::Default(), journal, "");
    EXPECT_TRUE(undo.failed.empty());
    for (const std::string& name : names) EXPECT_EQ(tree.Read(name), "a cat\n") << name;
    if (!crashed || ::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace kav
