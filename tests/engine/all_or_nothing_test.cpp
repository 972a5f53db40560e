// All-or-nothing runs: the header says so, a run stopped part way is rolled
// back whole and marked finished, and a power loss anywhere in the run or
// its rollback leaves what an undo takes back whole, with the run named as
// unfinished until then.
#include "engine/journal/all_or_nothing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/journal/journal_format.h"
#include "engine/journal/run_catalogue.h"
#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "platform/fault_env.h"
#include "scripted_window.h"
#include "temp_tree.h"

namespace kav {
namespace {

using testing::ScriptedWindow;
using testing::TempTree;

// The header of an all-or-nothing run is of version 3 and reads back as
// written; any other run's stays of version 2, which earlier versions of
// kav read; a flag other than 0 or 1 is damage.
TEST(AllOrNothingHeader, IsOfVersionThreeAndReadsBack) {
  RunHeader header;
  header.when_ns = 5;
  header.top = "/top";
  header.pairs = "cat\ndog";
  for (bool all_or_nothing : {false, true}) {
    header.all_or_nothing = all_or_nothing;
    const std::string text = RunText(header);
    EXPECT_TRUE(text.starts_with(all_or_nothing ? "kav run 3\n" : "kav run 2\n")) << text;
    RunHeader read;
    ASSERT_EQ(ParseRun(text, &read, DamageTo{}), ReadStatus::kRead) << text;
    EXPECT_EQ(read.all_or_nothing, all_or_nothing);
    EXPECT_EQ(read.version, all_or_nothing ? 3 : 2);
    EXPECT_EQ(read.pairs, header.pairs);
  }
  header.all_or_nothing = true;
  std::string text = RunText(header);
  text.replace(text.find("all-or-nothing 1"), 16, "all-or-nothing 2");
  RunHeader read;
  EXPECT_EQ(ParseRun(text, &read, DamageTo{}), ReadStatus::kDamaged);
}

// Four files in one folder; the run is stopped at the fourth question, so
// three were replaced.
struct StoppedRun {
  static constexpr const char* kNames[] = {"a.txt", "b.txt", "c.txt", "d.txt"};
  StoppedRun(Env& env) : control(state, window, env) {
    for (const char* name : kNames) tree.Write(name, "a cat\n");
    window.SetPairs("cat\ndog");
    window.directory = tree.Root();
    window.wildcard = "*.txt";
    window.confirm = true;
    window.confirm_answers = {mrYes, mrYes, mrYes, mrAbort};
    control.SetJournalDirectory(Journal());
    control.SetAllOrNothing(true);
  }
  std::string Journal() const { return state_dir.Root() + "/kav"; }
  int Changed() const {
    int changed = 0;
    for (const char* name : kNames) changed += tree.Read(name) != "a cat\n";
    return changed;
  }

  TempTree tree, state_dir;
  RunState state;
  ScriptedWindow window{&state};
  RunControl control;
};

TEST(AllOrNothing, AStoppedRunIsRolledBackWholeAndMarkedFinished) {
  StoppedRun run(*Env::Default());
  run.control.StartButtonClick();
  ASSERT_EQ(run.control.Summary().status, RunStatus::kStopped);
  ASSERT_EQ(run.Changed(), 3);
  ASSERT_EQ(UnfinishedRuns(*Env::Default(), run.Journal()).size(), 1u) << "not finished until rolled back";

  UndoOutcome rolled = RollBack(*Env::Default(), run.Journal(), run.control.LastRunId());
  EXPECT_TRUE(rolled.Clean());
  EXPECT_EQ(rolled.restored.size(), 3u);
  EXPECT_EQ(run.Changed(), 0);
  EXPECT_TRUE(UnfinishedRuns(*Env::Default(), run.Journal()).empty());
  std::vector<KeptRun> runs = ListRuns(*Env::Default(), run.Journal());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].all_or_nothing && runs[0].finished && runs[0].undone);
}

// A power loss at every call of the run and of its rollback in turn: a
// file still changed afterwards belongs to a run named as unfinished, and
// an undo then gives every file back.
TEST(AllOrNothingCrashTest, AnUndoTakesBackWhateverAPowerLossLeft) {
  for (int n = 1;; ++n) {
    SCOPED_TRACE("power lost at call " + std::to_string(n));
    FaultInjectingEnv env;
    StoppedRun run(env);
    env.CrashAtCall(n);
    try {
      run.control.StartButtonClick();
    } catch (const KavError&) {
      // What counts is what is on disk.
    }
    UndoOutcome rolled;
    if (!run.control.LastRunId().empty()) rolled = RollBack(env, run.Journal(), run.control.LastRunId());
    const bool crashed = env.Crashed();
    env.ApplyCrash();
    if (!crashed) {
      EXPECT_TRUE(rolled.Clean());
      EXPECT_EQ(rolled.restored.size(), 3u);
      EXPECT_EQ(run.Changed(), 0);
      EXPECT_TRUE(UnfinishedRuns(*Env::Default(), run.Journal()).empty());
      break;
    }
    const std::vector<KeptRun> unfinished = UnfinishedRuns(*Env::Default(), run.Journal());
    if (run.Changed() > 0) {
      ASSERT_EQ(unfinished.size(), 1u);
      EXPECT_EQ(unfinished[0].id, run.control.LastRunId());
    }
    UndoOutcome undo = UndoRun(*Env::Default(), run.Journal(), "");
    EXPECT_TRUE(undo.failed.empty());
    EXPECT_TRUE(undo.damage.empty());
    EXPECT_EQ(run.Changed(), 0);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace kav
