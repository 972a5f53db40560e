// The journal of a run made through RunControl, as the window makes it:
// originals kept by a copy where no link can be made, a run whose original
// cannot be kept leaves its file as it was, and the oldest runs go first.
#include "engine/commit/replace_file.h"
#include "engine/journal/journal_files.h"
#include "engine/journal/run_catalogue.h"
#include "engine/journal/run_journal.h"
#include "engine/journal/undo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "engine/crc32c.h"
#include "engine/errors.h"
#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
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
  ScriptedWindow window_;
  FaultInjectingEnv env_;
  RunControl control_{state_, window_, env_};
};

// Plain undo keeps to the runs whose tree holds the folder it is asked in,
// or lies inside it: by whole names, never by a name's first letters.
TEST(UndoScope, AtOrBelowComparesWholeNames) {
  struct Case {
    const char* path;
    const char* folder;
    bool below;
  };
  for (const Case& c : {Case{"/a/b", "/a/b", true}, Case{"/a/b/c", "/a/b", true}, Case{"/a/b/", "/a/b", true},
                        Case{"/a/b", "/a/b/", true}, Case{"/a/bc", "/a/b", false}, Case{"/a", "/a/b", false},
                        Case{"/a/b", "/", true}, Case{"/", "/", true}, Case{"/x", "", false}}) {
    EXPECT_EQ(AtOrBelow(c.path, c.folder), c.below) << c.path << " in " << c.folder;
  }
}

// Only the documented names are runs: a real moment, and a suffix from 002.
TEST(UndoScope, RunNamesAreMomentsOfTheCalendar) {
  for (const char* name : {"20261218-041148", "20261218-041148-002", "20240229-235960", "19700101-000000-999"})
    EXPECT_TRUE(IsRunName(name)) << name;
  for (const char* name : {"20261218-041148-001", "20261218-041148-000", "20261318-041148", "20261200-041148",
                           "20261218-241148", "20261218-046148", "20261218-041161", "2026121-0411480",
                           "20261218-041148-02", "20261218_041148", "nonsense"})
    EXPECT_FALSE(IsRunName(name)) << name;
}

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

// An undo ended by a failure of the caller's lets its lock go, so the next
// undo need not wait for it and takes the run back.
TEST_F(RunJournalTest, UndoEndedByAFailureLetsItsLockGo) {
  tree_.Write("a.txt", "a cat\n");
  control_.StartButtonClick();
  ASSERT_EQ(tree_.Read("a.txt"), "a dog\n");
  const std::string id = control_.LastRunId();
  ASSERT_FALSE(id.empty());

  EXPECT_THROW(UndoRun(*Env::Default(), Journal(), id, [](const UndoOutcome&) { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(Journal()) / id / std::string(kUndoLock)));
  EXPECT_EQ(tree_.Read("a.txt"), "a dog\n");

  UndoOutcome undo = UndoRun(*Env::Default(), Journal(), id);
  EXPECT_EQ(undo.restored, std::vector<std::string>{tree_.Path("a.txt")});
  EXPECT_EQ(tree_.Read("a.txt"), "a cat\n");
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
// A run holds its journal entry from its first kept file to its end: undo,
// forgetting and pruning leave it alone meanwhile, and the list names its
// process; once it has ended, it is anyone's.
TEST_F(RunJournalTest, ARunStillGoingIsLeftAloneUntilItEnds) {
  Env& env = *Env::Default();
  const std::string path = tree_.Write("a.txt", "a cat\n");
  auto journal = std::make_unique<RunJournal>(env, Journal(), tree_.Root(), tree_.Root(), "cat\ndog");
  std::shared_ptr<Directory> dir;
  ASSERT_EQ(env.OpenDirectory(tree_.Root(), &dir), kIoOk);
  FileInfo info;
  ASSERT_EQ(env.Stat(*dir, "a.txt", &info), kIoOk);
  KeptOriginal kept;
  ASSERT_EQ(journal->Keep(*dir, "a.txt", path, info, 6, 0, info.mode, &kept), kIoOk);
  ASSERT_EQ(journal->Durable(kept), kIoOk);
  const std::string id = journal->Id();

  UndoOutcome undo = UndoRun(env, Journal(), id);
  EXPECT_EQ(undo.running, ProcessId());
  EXPECT_TRUE(undo.restored.empty());
  std::vector<KeptRun> runs = ListRuns(env, Journal());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].process, ProcessId());
  std::string refusal;
  EXPECT_EQ(ForgetRuns(env, Journal(), &refusal), kIoInUse);
  EXPECT_EQ(refusal, StillGoing(id, tree_.Root(), ProcessId()));
  PruneRuns(env, Journal(), JournalLimits{.runs = 0, .copied_bytes = 0}, "");
  ASSERT_EQ(ListRuns(env, Journal()).size(), 1u);

  journal->Close();
  journal.reset();
  EXPECT_EQ(ListRuns(env, Journal()).at(0).process, 0);
  UndoOutcome after = UndoRun(env, Journal(), id);
  EXPECT_EQ(after.running, 0);
  EXPECT_TRUE(after.Clean()) << "the file was never replaced: nothing to do";
  EXPECT_EQ(ForgetRuns(env, Journal()), kIoOk);
  EXPECT_TRUE(ListRuns(env, Journal()).empty());
}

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
    ScriptedWindow window;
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


#ifndef _WIN32  // links, FIFOs, owners and permission bits
// A journal damaged or planted in every way tried: a later run, the list of
// runs and an undo each do what is safe and say what they found. An undo
// gives back what the intact records prove, names the rest, and leaves the
// run to be looked at again.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Planting {
  const std::string& journal;  // the journal folder
  const std::string& run;      // the run's folder in it
  TempTree& tree;              // the run's top
  TempTree& elsewhere;         // outside the run and the journal
};

// A run in the earlier form, written by hand: a.txt and b.txt, each kept
// by a copy, each a line of the log, as the run left them.
void WriteEarlierRun(const Planting& p, const std::string& second_line_edit_from, const std::string& edit_to) {
  const std::string id = std::filesystem::path(p.run).filename().string();
  std::filesystem::remove_all(p.run);
  std::filesystem::create_directory(p.run);
  WriteAll(p.run + "/run", "kav run 1\nwhen 0\ntop " + std::to_string(p.tree.Root().size()) + ":" + p.tree.Root() +
                               "\npairs 7:cat\ndog\n");
  std::string log;
  int n = 0;
  for (const char* name : {"a.txt", "b.txt"}) {
    ++n;
    WriteAll(p.run + "/" + std::to_string(n), "a cat\n");
    const std::string path = p.tree.Path(name);
    std::string line = std::to_string(n) + " c 420 " + std::to_string(getuid()) + " " + std::to_string(getgid()) +
                       " 0 0 6 0 6 " + std::to_string(Crc32c(0, "a dog\n", 6)) + " " +
                       std::to_string(path.size()) + ":" + path + "\n";
    if (n == 2 && !second_line_edit_from.empty()) line.replace(line.find(second_line_edit_from), second_line_edit_from.size(), edit_to);
    log += line;
  }
  WriteAll(p.run + "/log", log);
}

// The line of the log that keeps `name`.
std::size_t LogLineOf(const std::string& log, const std::string& path) {
  const std::size_t at = log.find(std::to_string(path.size()) + ":" + path);
  return log.rfind('\n', at) + 1;
}

enum class Listed { kWhole, kDamaged, kLaterVersion, kNotListed, kRefused };

struct DamageCase {
  const char* name;
  void (*plant)(const Planting&);
  Listed listed;
  std::size_t restored;  // of a.txt and b.txt
  bool clean;            // the undo is a plain success, and marks the run undone
};

class JournalDamageTest : public RunJournalTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(JournalDamageTest, NeitherCrashesNorMisleadsNorReachesOutside) {
  const DamageCase& c = GetParam();
  tree_.Write("a.txt", "a cat\n");
  tree_.Write("b.txt", "a cat\n");
  control_.StartButtonClick();
  ASSERT_EQ(tree_.Read("a.txt"), "a dog\n");
  const std::string run = Journal() + "/" + control_.LastRunId();
  TempTree elsewhere;
  const std::string outside = elsewhere.Write("secret.txt", "a dog\n");
  c.plant(Planting{Journal(), run, tree_, elsewhere});

  // Another run's journal is not held back by this one's damage.
  TempTree later;
  later.Write("c.txt", "a cat\n");
  window_.directory = later.Root();
  bool later_kept = true;
  try {
    control_.StartButtonClick();
  } catch (const EInOutError& e) {
    later_kept = false;
    EXPECT_EQ(e.Path(), later.Path("c.txt"));
  }
  EXPECT_EQ(later_kept, c.listed != Listed::kRefused);
  EXPECT_EQ(later.Read("c.txt"), later_kept ? "a dog\n" : "a cat\n");

  struct Count : JournalReporter {
    std::size_t told = 0;
    void Damage(const JournalDamage&) override { ++told; }
  } damage;
  std::string refusal;
  std::vector<KeptRun> runs = ListRuns(*Env::Default(), Journal(), &damage, &refusal);
  EXPECT_EQ(!refusal.empty(), c.listed == Listed::kRefused) << refusal;
  const std::string id = std::filesystem::path(run).filename().string();
  auto listed = std::find_if(runs.begin(), runs.end(), [&](const KeptRun& r) { return r.id == id; });
  if (c.listed == Listed::kNotListed || c.listed == Listed::kRefused) {
    EXPECT_EQ(listed, runs.end());
  } else {
    ASSERT_NE(listed, runs.end());
    EXPECT_EQ(listed->damaged, c.listed == Listed::kDamaged);
    EXPECT_EQ(listed->later_version, c.listed == Listed::kLaterVersion);
    EXPECT_EQ(damage.told != 0, c.listed == Listed::kDamaged);
  }

  UndoOutcome undo = UndoRun(*Env::Default(), Journal(), id);
  EXPECT_EQ(undo.restored.size(), c.restored);
  EXPECT_EQ(undo.Clean(), c.clean);
  EXPECT_EQ(!undo.damage.empty(), c.listed == Listed::kDamaged);
  std::size_t back = 0;
  for (const char* name : {"a.txt", "b.txt"}) back += tree_.Read(name) == "a cat\n";
  EXPECT_EQ(back, c.restored);
  EXPECT_EQ(std::filesystem::exists(run + "/undone"), c.clean) << "marked undone";
  EXPECT_EQ(elsewhere.Read("secret.txt"), "a dog\n") << "nothing outside the run is written";
  (void)outside;
}

void EditRunLine(const Planting& p, const std::string& from, const std::string& to) {
  std::string text = ReadAll(p.run + "/run");
  text.replace(text.find(from), from.size(), to);
  WriteAll(p.run + "/run", text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalDamageTest,
    ::testing::Values(
        DamageCase{"Whole", [](const Planting&) {}, Listed::kWhole, 2, true},
        DamageCase{"EarlierVersionIsRead", [](const Planting& p) { WriteEarlierRun(p, "", ""); }, Listed::kWhole, 2,
                   true},
        DamageCase{"OverlongNumber",
                   [](const Planting& p) { WriteEarlierRun(p, " 420 ", " 4200000000000000000000000000 "); },
                   Listed::kDamaged, 1, false},
        DamageCase{"NegativeNumber", [](const Planting& p) { WriteEarlierRun(p, " 0 6 ", " 0 -6 "); },
                   Listed::kDamaged, 1, false},
        DamageCase{"WrappedLength",
                   [](const Planting& p) {
                     const std::string path = p.tree.Path("b.txt");
                     WriteEarlierRun(p, std::to_string(path.size()) + ":",
                                     std::to_string(18446744073709551615ull) + "0" + std::to_string(path.size()) + ":");
                   },
                   Listed::kDamaged, 1, false},
        DamageCase{"MissingField", [](const Planting& p) { WriteEarlierRun(p, " 420 ", " "); }, Listed::kDamaged, 1,
                   false},
        DamageCase{"OverlongNumberInTotals",
                   [](const Planting& p) {
                     std::string totals = ReadAll(p.run + "/totals");
                     totals.replace(totals.find("files 2"), 7, "files 99999999999999999999999");
                     WriteAll(p.run + "/totals", totals);
                   },
                   Listed::kDamaged, 2, false},
        DamageCase{"Garbage",
                   [](const Planting& p) {
                     std::mt19937 random(7);
                     std::string bytes(300, '\0');
                     for (char& b : bytes) b = static_cast<char>(random());
                     WriteAll(p.run + "/log", bytes);
                     std::filesystem::remove(p.run + "/totals");
                   },
                   Listed::kDamaged, 0, false},
        DamageCase{"CutShortWithTotals",
                   [](const Planting& p) {
                     const std::string log = ReadAll(p.run + "/log");
                     const std::size_t second = std::max(LogLineOf(log, p.tree.Path("a.txt")),
                                                         LogLineOf(log, p.tree.Path("b.txt")));
                     WriteAll(p.run + "/log", log.substr(0, second + 10));
                   },
                   Listed::kDamaged, 1, false},
        // A run cut off while writing a record never relied on it.
        DamageCase{"CutOffRunWithoutTotals",
                   [](const Planting& p) {
                     const std::string log = ReadAll(p.run + "/log");
                     const std::size_t second = std::max(LogLineOf(log, p.tree.Path("a.txt")),
                                                         LogLineOf(log, p.tree.Path("b.txt")));
                     WriteAll(p.run + "/log", log.substr(0, second + 10));
                     std::filesystem::remove(p.run + "/totals");
                   },
                   Listed::kWhole, 1, true},
        DamageCase{"BitFlip",
                   [](const Planting& p) {
                     std::string log = ReadAll(p.run + "/log");
                     const std::size_t first = std::min(LogLineOf(log, p.tree.Path("a.txt")),
                                                        LogLineOf(log, p.tree.Path("b.txt")));
                     log[log.find('\n', first) - 3] ^= 0x04;
                     WriteAll(p.run + "/log", log);
                   },
                   Listed::kDamaged, 0, false},
        DamageCase{"MissingFieldOfTheRun", [](const Planting& p) { EditRunLine(p, "\npairs ", "\n"); },
                   Listed::kDamaged, 0, false},
        DamageCase{"UnknownVersion", [](const Planting& p) { EditRunLine(p, "kav run 2\n", "kav run 4\n"); },
                   Listed::kLaterVersion, 0, false},
        // A record framed and checked as the program writes it, naming a
        // file outside the run with a kept "original" beside it.
        DamageCase{"PathOutsideTheRun",
                   [](const Planting& p) {
                     Record r;
                     r.number = 9;
                     r.copied = true;
                     r.mode_before = 0644;
                     r.original.size = 8;
                     r.original_crc = Crc32c(0, "planted\n", 8);
                     r.new_size = 6;
                     r.new_crc = Crc32c(0, "a dog\n", 6);
                     r.path = p.elsewhere.Path("secret.txt");
                     std::ofstream(p.run + "/log", std::ios::binary | std::ios::app) << KeptText(r);
                     WriteAll(p.run + "/9", "planted\n");
                     std::filesystem::remove(p.run + "/totals");
                   },
                   Listed::kDamaged, 2, false},
        DamageCase{"KeptOriginalIsALink",
                   [](const Planting& p) {
                     const std::string decoy = p.elsewhere.Write("decoy.txt", "a cow\n");
                     std::filesystem::remove(p.run + "/1");
                     std::filesystem::create_symlink(decoy, p.run + "/1");
                   },
                   Listed::kWhole, 1, false},
        DamageCase{"KeptOriginalIsAFifo",
                   [](const Planting& p) {
                     std::filesystem::remove(p.run + "/1");
                     ASSERT_EQ(mkfifo((p.run + "/1").c_str(), 0600), 0);
                   },
                   Listed::kWhole, 1, false},
        DamageCase{"KeptOriginalEdited",
                   [](const Planting& p) {
                     // Same size, time put back: only its checksum tells.
                     struct stat st {};
                     ASSERT_EQ(stat((p.run + "/1").c_str(), &st), 0);
                     std::fstream(p.run + "/1", std::ios::in | std::ios::out | std::ios::binary) << "a cow\n";
                     const struct timespec times[2] = {st.st_atim, st.st_mtim};
                     ASSERT_EQ(utimensat(AT_FDCWD, (p.run + "/1").c_str(), times, 0), 0);
                   },
                   Listed::kWhole, 1, false},
        DamageCase{"ForeignFolder",
                   [](const Planting& p) {
                     for (const char* name : {"photos01", "20991231-235959x"}) {
                       std::filesystem::create_directory(p.journal + "/" + name);
                       WriteAll(p.journal + "/" + name + "/run", "kav run 2\n");
                     }
                     ASSERT_EQ(ForgetRuns(*Env::Default(), p.journal + "/none"), kIoOk);
                   },
                   Listed::kWhole, 2, true},
        DamageCase{"JournalFolderOpenToAll",
                   [](const Planting& p) { std::filesystem::permissions(p.journal, std::filesystem::perms::all); },
                   Listed::kRefused, 0, false},
        DamageCase{"JournalFolderIsALink",
                   [](const Planting& p) {
                     const std::string moved = p.elsewhere.Root() + "/kav";
                     std::filesystem::rename(p.journal, moved);
                     std::filesystem::create_directory_symlink(moved, p.journal);
                   },
                   Listed::kRefused, 0, false},
        DamageCase{"JournalFolderOfAnotherUser",
                   [](const Planting& p) {
                     if (geteuid() != 0) GTEST_SKIP() << "only the superuser gives a folder away";
                     ASSERT_EQ(chown(p.journal.c_str(), 12345, 12345), 0);
                   },
                   Listed::kRefused, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file deeper than PATH_MAX is reached through its folders, as the run
// reached it.
TEST_F(RunJournalTest, AFileDeeperThanPathMaxIsUndone) {
  const std::string part(120, 'd');  // 40 of them: a path longer than 4096 bytes
  std::vector<int> folders = {open(tree_.Root().c_str(), O_RDONLY | O_DIRECTORY)};
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(mkdirat(folders.back(), part.c_str(), 0700), 0);
    folders.push_back(openat(folders.back(), part.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(folders.back(), 0);
  }
  auto write = [&](const std::string& text) {
    const int fd = openat(folders.back(), "a.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  };
  auto read = [&] {
    char buffer[64];
    const int fd = openat(folders.back(), "a.txt", O_RDONLY);
    const ssize_t n = fd < 0 ? -1 : ::read(fd, buffer, sizeof buffer);
    if (fd >= 0) close(fd);
    return n < 0 ? std::string("<unreadable>") : std::string(buffer, static_cast<std::size_t>(n));
  };
  write("a cat\n");
  window_.recurse = true;
  control_.StartButtonClick();
  ASSERT_EQ(read(), "a dog\n");

  UndoOutcome undo = UndoRun(*Env::Default(), Journal(), "");
  EXPECT_TRUE(undo.Clean());
  EXPECT_EQ(undo.restored.size(), 1u);
  EXPECT_EQ(read(), "a cat\n");
  // Too deep for the tree's own clean-up.
  for (std::size_t i = folders.size() - 1; i > 0; --i) {
    DIR* dir = fdopendir(dup(folders[i]));
    while (dirent* e = readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") unlinkat(folders[i], e->d_name, 0);
    closedir(dir);
    unlinkat(folders[i - 1], part.c_str(), AT_REMOVEDIR);
  }
  for (int fd : folders) close(fd);
}

// Forgetting and pruning remove runs, and nothing else the journal folder
// holds.
TEST_F(RunJournalTest, ForgetAndPruneRemoveOnlyRuns) {
  tree_.Write("a.txt", "a cat\n");
  control_.StartButtonClick();
  ASSERT_FALSE(control_.LastRunId().empty());
  for (const char* name : {"photos01", "20991231-235959"}) {
    std::filesystem::create_directory(Journal() + "/" + name);
    WriteAll(Journal() + "/" + name + "/picture.jpg", "jpeg");
  }
  PruneRuns(*Env::Default(), Journal(), JournalLimits{.runs = 0, .copied_bytes = 0}, "");
  EXPECT_TRUE(ListRuns(*Env::Default(), Journal()).empty());
  ASSERT_EQ(ForgetRuns(*Env::Default(), Journal()), kIoOk);
  EXPECT_EQ(ReadAll(Journal() + "/photos01/picture.jpg"), "jpeg");
  EXPECT_EQ(ReadAll(Journal() + "/20991231-235959/picture.jpg"), "jpeg");
}

// A file of two names is kept by a copy: edited through its other name
// after the run, it does not change what undo gives back.
TEST_F(RunJournalTest, AnOriginalOfTwoNamesIsKeptByACopy) {
  tree_.Write("a.txt", "a cat\n");
  std::filesystem::create_hard_link(tree_.Path("a.txt"), tree_.Path("other-name"));
  control_.StartButtonClick();
  ASSERT_EQ(tree_.Read("a.txt"), "a dog\n");
  tree_.Write("other-name", "a cow\n");

  UndoOutcome undo = UndoRun(*Env::Default(), Journal(), "");
  EXPECT_TRUE(undo.Clean());
  EXPECT_EQ(tree_.Read("a.txt"), "a cat\n");
  EXPECT_EQ(tree_.Read("other-name"), "a cow\n");
}

// Undo after undo steps back run by run; a run that replaced nothing
// leaves no entry.
TEST_F(RunJournalTest, UndoStepsBackRunByRun) {
  tree_.Write("a.txt", "0\n");
  for (int i = 0; i < 3; ++i) {
    window_.SetPairs(std::to_string(i) + "\n" + std::to_string(i + 1));
    control_.StartButtonClick();
  }
  window_.SetPairs("absent\nx");
  control_.StartButtonClick();
  EXPECT_TRUE(control_.LastRunId().empty());
  ASSERT_EQ(ListRuns(*Env::Default(), Journal()).size(), 3u);
  for (const char* text : {"2\n", "1\n", "0\n"}) {
    UndoOutcome undo = UndoRun(*Env::Default(), Journal(), "");
    EXPECT_TRUE(undo.Clean());
    EXPECT_EQ(tree_.Read("a.txt"), text);
  }
  UndoOutcome none = UndoRun(*Env::Default(), Journal(), "");
  EXPECT_TRUE(none.already_undone);
}
#endif  // POSIX only

}  // namespace
}  // namespace kav
