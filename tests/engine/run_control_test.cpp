// Start and Stop: validation, what a run resets and shows, and how it ends
// (normally, stopped, or by a failure) with the window back to idle.
#include "engine/run/run_control.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include "engine/errors.h"
#include "engine/run/run_state.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "platform/forwarding_env.h"
#include "scripted_window.h"
#include "slow_refusal_env.h"
#include "temp_tree.h"

namespace kav {
namespace {

using testing::ScriptedWindow;
using testing::SlowRefusal;
using testing::TempTree;

// The four count labels, filled with "7" before a run so that a reset to "0" is visible; the file
// name and running labels are checked by themselves.
constexpr RunLabel kCounterLabels[] = {RunLabel::LNBFoundInFile, RunLabel::LNbReplacedInFile,
                                       RunLabel::LTotalFound, RunLabel::LTotalReplaced};

// The scripted window, able to act while the information box is shown.
struct Window : ScriptedWindow {
  using ScriptedWindow::ScriptedWindow;
  // May be left empty: calling an empty std::function would throw, so ShowMessage tests it first.
  // The hook runs before the base class sees the text, so inside it messages_shown does not yet
  // hold this message.
  std::function<void()> on_show_message;
  void ShowMessage(std::string_view text) override {
    if (on_show_message) on_show_message();
    ScriptedWindow::ShowMessage(text);
  }
};

class RunControlTest : public ::testing::Test {
 protected:
  // The pairs text alternates lines, search then replacement, so here "cat" becomes "dog". A test
  // that needs other pairs, another directory or another wildcard overrides them before it clicks
  // Start.
  RunControlTest() {
    window_.SetPairs("cat\ndog");
    window_.directory = tree_.Root();
    window_.wildcard = "*.txt";
  }

  // The window as the program shows it before any run.
  void ShowIdleWindow() {
    window_.SetLabelText(RunLabel::LRunning, "Click Start !");
    for (RunLabel l : kCounterLabels) window_.SetLabelText(l, "7");
    window_.start_enabled = true;
    window_.stop_enabled = false;
    // Cleared last, so that the log holds only what the click writes and not the labels set just
    // above.
    window_.label_log.clear();
  }

  // Checks the buttons and the run flags together, since either could be left behind without the
  // other. Every way a run can end must pass it, a throw included.
  void ExpectIdle() {
    EXPECT_TRUE(window_.start_enabled);
    EXPECT_FALSE(window_.stop_enabled);
    EXPECT_FALSE(state_.RunInProgress);
    EXPECT_FALSE(state_.StopRequested);
    EXPECT_TRUE(window_.status_enabled);
  }

  TempTree tree_;
  RunState state_;
  Window window_;
  // Declared after state_ and window_ because it is built from both: members are constructed in
  // this order and destroyed in reverse.
  RunControl control_{state_, window_, *Env::Default()};
};

struct RefusedCase {
  const char* name;
  const char* pairs;
};

class RunControlRefusedTest : public RunControlTest,
                              public ::testing::WithParamInterface<RefusedCase> {};

// Every value a started run would overwrite gets a marker first: 5 in the total, "7" in the count
// labels, the idle text in the running label. Finding them intact shows the refusal came before
// any reset.
TEST_P(RunControlRefusedTest, RefusesWithAMessageAndChangesNothing) {
  tree_.Write("a.txt", "cat");
  ShowIdleWindow();
  state_.TotalFound = 5;
  window_.SetPairs(GetParam().pairs);
  // Ticked in the window but still false in the state, so a copy of the options made before the
  // pairs are checked would show up as state_.Recurse being true.
  window_.recurse = true;
  bool running_while_shown = false;
  // The result is stored and checked after the click, so a box that is never shown leaves it false
  // and fails the test too. The box appears with Stop enabled and the run marked as in progress;
  // idle returns only afterwards.
  window_.on_show_message = [&] {
    running_while_shown = window_.stop_enabled && !window_.start_enabled && state_.RunInProgress;
  };

  control_.StartButtonClick();

  ASSERT_EQ(window_.messages_shown,
            std::vector<std::string>{"You must specify 1 or more pairs of search/replace strings"});
  EXPECT_TRUE(window_.label_log.empty());
  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Click Start !");
  EXPECT_EQ(window_.Label(RunLabel::LTotalFound), "7");
  EXPECT_EQ(state_.TotalFound, 5);
  EXPECT_FALSE(state_.Recurse);
  // A run that does start unchecks this box once, as the empty directory test shows; a refused one
  // must not touch it.
  EXPECT_EQ(window_.reuse_box_unchecks, 0);
  EXPECT_EQ(tree_.Read("a.txt"), "cat");
  EXPECT_TRUE(running_while_shown);
  ExpectIdle();
}

// Three lines make one whole pair and a search string, "bird", with no replacement. That refuses
// the whole text; the good first pair is not used by itself.
INSTANTIATE_TEST_SUITE_P(Pairs, RunControlRefusedTest,
                         ::testing::Values(RefusedCase{"Empty", ""},
                                           RefusedCase{"OddLines", "cat\ndog\nbird"},
                                           RefusedCase{"OneLine", "cat"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunControlTest, EmptyDirectoryTextWalksNothingAndIsDone) {
  tree_.Write("a.txt", "cat");
  ShowIdleWindow();
  window_.directory = "";

  control_.StartButtonClick();

  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Done");
  for (RunLabel l : kCounterLabels) EXPECT_EQ(window_.Label(l), "0");
  EXPECT_EQ(window_.Label(RunLabel::LFileName), "");
  EXPECT_EQ(tree_.Read("a.txt"), "cat");
  EXPECT_EQ(window_.reuse_box_unchecks, 1);
  ExpectIdle();
}

TEST_F(RunControlTest, RunStartResetsAndCopiesTheOptions) {
  tree_.Write("a.txt", "cat");
  // Starting at 40 tells a reset from a carry-over: one match must give 1, where a total that was
  // kept would give 41.
  state_.TotalFound = 40;
  state_.TotalReplaced = 40;
  state_.TickCounter = 99;
  window_.confirm = true;
  window_.recurse = true;
  window_.simulate = true;
  // Set to the opposite of what ExpectIdle wants, so the test passes only if the run enables the
  // status again.
  window_.status_enabled = false;
  window_.reuse_box_checked = true;
  // One scripted answer for the one match in the file; confirm_calls is checked below to show that
  // the question was asked exactly once.
  window_.confirm_answers = {mrYes};

  control_.StartButtonClick();

  EXPECT_TRUE(state_.ConfirmEach);
  EXPECT_TRUE(state_.Recurse);
  EXPECT_TRUE(state_.SimulateOnly);
  EXPECT_EQ(state_.TotalFound, 1);
  // A simulated replacement is counted like a real one, in the state and on the label, although
  // the file keeps its text.
  EXPECT_EQ(state_.TotalReplaced, 1);
  EXPECT_FALSE(window_.reuse_box_checked);
  EXPECT_EQ(window_.confirm_calls.size(), 1u);
  EXPECT_EQ(tree_.Read("a.txt"), "cat");  // simulated
  EXPECT_EQ(window_.Label(RunLabel::LTotalReplaced), "1");
  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Done");
  ExpectIdle();
}

TEST_F(RunControlTest, RunningStateWhileTheWalkGoesOn) {
  tree_.Write("a.txt", "cat");
  bool seen = false;
  // Runs inside StartButtonClick, while the walk is under way. The checks in it would pass
  // silently if it were never called, so seen is verified afterwards.
  window_.on_message = [&] {
    seen = true;
    EXPECT_TRUE(state_.RunInProgress);
    EXPECT_TRUE(window_.stop_enabled);
    EXPECT_FALSE(window_.start_enabled);
    EXPECT_EQ(window_.Label(RunLabel::LRunning), "Running...");
  };

  control_.StartButtonClick();

  EXPECT_TRUE(seen);
  ExpectIdle();
}

struct PatternCase {
  const char* name;
  std::string typed;
  std::string wildcard;
};

class RunControlPatternTest : public RunControlTest,
                              public ::testing::WithParamInterface<PatternCase> {};

TEST_P(RunControlPatternTest, PatternTextBecomesTheWildcard) {
  window_.wildcard = GetParam().typed;
  // A file named exactly like the cut pattern proves the walk used it.
  const std::string named = GetParam().wildcard == "*.*" ? "noext" : GetParam().wildcard;
  // Write returns the path that the file name label must show. In the long cases the file bears
  // the 32-character name, which the uncut 40-character pattern would not match; for "*.*" the
  // name has no dot, so the pattern must match that too.
  const std::string path = tree_.Write(named, "cat");

  control_.StartButtonClick();

  EXPECT_EQ(state_.Wildcard, GetParam().wildcard);
  EXPECT_EQ(window_.Label(RunLabel::LFileName), path);
  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Done");
}

// The ASCII case keeps 26 letters and the digits 0 to 5, 32 characters. In the accented case 32
// characters are 64 bytes in UTF-8, so the limit counts characters: a cut at 32 bytes would leave
// only 16. The short case shows that a leading space and the letter case are kept.
INSTANTIATE_TEST_SUITE_P(
    Patterns, RunControlPatternTest,
    ::testing::Values(
        PatternCase{"EmptyIsStarDotStar", "", "*.*"},
        PatternCase{"ShortKeptAsTyped", " Mixed Case.TXT", " Mixed Case.TXT"},
        // 40 characters typed, 32 kept.
        PatternCase{"LongCutTo32", "abcdefghijklmnopqrstuvwxyz0123456789ABCD",
                    "abcdefghijklmnopqrstuvwxyz012345"},
        // 40 two-byte characters typed, 32 kept whole.
        PatternCase{"LongCutOnACharacter",
                    "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                    "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                    "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                    "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
                    "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                    "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                    "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                    "\u00e9\u00e9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunControlTest, StopShowsStoppedAndTheNextRunIsDone) {
  tree_.Write("a.txt", "cat");
  tree_.Write("b.txt", "cat");
  // Stop is clicked from within the run, so the label must read "Stopped" at once, before
  // StartButtonClick has returned.
  window_.on_message = [this] {
    control_.StopClick();
    EXPECT_EQ(window_.Label(RunLabel::LRunning), "Stopped");
  };

  control_.StartButtonClick();

  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Stopped");
  EXPECT_EQ(tree_.Read("a.txt"), "cat");
  EXPECT_EQ(tree_.Read("b.txt"), "cat");
  ExpectIdle();

  // Without this the second run would be stopped as well. Its "Done" shows that the earlier stop
  // request does not carry over.
  window_.on_message = nullptr;
  control_.StartButtonClick();

  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Done");
  EXPECT_EQ(tree_.Read("a.txt"), "dog");
  EXPECT_EQ(tree_.Read("b.txt"), "dog");
}

TEST_F(RunControlTest, FileNameShownStaysUntilTheNextFileBegins) {
  const std::string a = tree_.Write("a.txt", "cat");
  control_.StartButtonClick();
  ASSERT_EQ(window_.Label(RunLabel::LFileName), a);

  // The second run meets no file, so nothing replaces the old name, while the total found does go
  // back to "0".
  window_.directory = tree_.MakeDir("empty");
  window_.recurse = true;
  control_.StartButtonClick();

  EXPECT_EQ(window_.Label(RunLabel::LFileName), a);
  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Done");
  EXPECT_EQ(window_.Label(RunLabel::LTotalFound), "0");
}

// The name becomes the test's suffix. The text below the root is joined on as it stands, slashes
// included, because the error message must repeat the directory exactly as typed.
struct MissingCase {
  const char* name;
  const char* below_root;  // appended to the tree's root
  bool recurse;
};

class RunControlMissingTest : public RunControlTest,
                              public ::testing::WithParamInterface<MissingCase> {};

TEST_P(RunControlMissingTest, StartDirectoryThatCannotBeListedIsAnError) {
  tree_.Write("file", "cat");
  const std::string typed = tree_.Root() + GetParam().below_root;
  window_.directory = typed;
  window_.recurse = GetParam().recurse;
  ShowIdleWindow();

  // A try block instead of EXPECT_THROW, because the message and the idle window both have to be
  // checked at the moment the error arrives.
  try {
    control_.StartButtonClick();
    ADD_FAILURE() << "no error";
  } catch (const EDirectoryNotFound& e) {
    EXPECT_EQ(std::string(e.what()), "Directory not found: " + typed);
    // Reported only once the window is idle again.
    ExpectIdle();
  }
  // A run ended by a failure shows the same word as one ended by the user; the exception is what
  // tells them apart.
  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Stopped");
  EXPECT_EQ(tree_.Read("file"), "cat");

  // The next run over a real directory is done.
  window_.directory = tree_.Root();
  control_.StartButtonClick();
  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Done");
}

// The last case names an existing regular file, which is reported as a directory not found just
// like a path that does not exist.
INSTANTIATE_TEST_SUITE_P(Directories, RunControlMissingTest,
                         ::testing::Values(MissingCase{"Missing", "/nowhere", false},
                                           MissingCase{"MissingRecursing", "/nowhere/", true},
                                           MissingCase{"AFile", "/file", true}),
                         [](const auto& info) { return std::string(info.param.name); });


TEST(RunControlSync, EachDataFileIsSyncedAndEachDirectoryOnceByTheRunsEnd) {
  TempTree tree;
  for (const char* name : {"a/1.txt", "a/2.txt", "a/3.txt", "b/1.txt", "b/2.txt", "c/none.txt"}) {
    // The file in c has nothing to replace, so no rename happens there and that directory needs no
    // sync. This is why two directory syncs are expected for three subdirectories.
    tree.Write(name, std::string(name).ends_with("none.txt") ? "dog" : "a cat");
  }
  RunState state;
  ScriptedWindow window;
  window.SetPairs("cat\ndog");
  window.directory = tree.Root();
  window.wildcard = "*.txt";
  window.recurse = true;
  FaultInjectingEnv env;
  RunControl control(state, window, env);
  control.StartButtonClick();

  EXPECT_EQ(window.Label(RunLabel::LTotalReplaced), "5");
  // The new texts may go to disk together.
  EXPECT_GE(env.Calls(FaultOp::kSync), 1);
  // Five files are rewritten, so five syncs is the ceiling; fewer are allowed when several texts
  // are flushed together.
  EXPECT_LE(env.Calls(FaultOp::kSync), 5);
  // The renames of a directory go to disk together, once its files are done.
  EXPECT_EQ(env.Calls(FaultOp::kSyncDirectory), 2);
  // All on disk by the run's end: a power loss now takes nothing back.
  env.ApplyCrash();
  for (const char* name : {"a/1.txt", "a/2.txt", "a/3.txt", "b/1.txt", "b/2.txt"}) {
    EXPECT_EQ(tree.Read(name), "a dog") << name;
  }
}

TEST(RunControlSync, AFailedDirectorySyncEndsTheRunAsAFailure) {
  TempTree tree;
  tree.Write("1.txt", "cat");
  RunState state;
  ScriptedWindow window;
  window.SetPairs("cat\ndog");
  window.directory = tree.Root();
  window.wildcard = "*.txt";
  FaultInjectingEnv env;
  // The first directory sync fails with EIO. By then the rename has been made, so the file reads
  // "dog" even though the run ends as a failure: nothing is rolled back.
  env.FailNth(FaultOp::kSyncDirectory, 1, EIO);
  RunControl control(state, window, env);
  EXPECT_THROW(control.StartButtonClick(), EInOutError);
  EXPECT_EQ(window.Label(RunLabel::LRunning), "Stopped");
  EXPECT_EQ(tree.Read("1.txt"), "dog");
}

struct EventWindow : ScriptedWindow {
  using ScriptedWindow::ScriptedWindow;
  // Holds copies in order of arrival, so the events can be examined after the run has ended with
  // an exception.
  std::vector<FileEvent> events;
  void FileDone(const FileEvent& event) override { events.push_back(event); }
};

TEST(RunControlOutcome, FilesAreReportedInWalkOrderWithWhatBecameOfThem) {
  TempTree tree;
  tree.Write("a/1.txt", "cat cat");  // subdirectories first: the first file
  tree.Write("2.txt", "cat");
  tree.Write("3.txt", "cat cat cat");
  tree.Write("4.txt", "dog");
  RunState state;
  EventWindow window;
  window.SetPairs("cat\ndog");
  window.directory = tree.Root();
  window.wildcard = "*.txt";
  window.recurse = true;
  // The rename of a/1.txt is refused only after 200 ms, so the walk can move on to later files
  // before the failure is known. The hook below sleeps for 400 ms, long enough for the refusal to
  // arrive.
  SlowRefusal env(tree.Path("a"), "1.txt", std::chrono::milliseconds(200));
  RunControl control(state, window, env);
  // While the second file is begun, the refusal comes: its outcome is known
  // before the failure is raised.
  bool waited = false;
  window.on_message = [&] {
    // Sleeps once only, at the first call where the label shows something other than the first
    // file.
    if (!waited && window.Label(RunLabel::LFileName) != tree.Path("a/1.txt")) {
      waited = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
  };

  try {
    control.StartButtonClick();
    ADD_FAILURE() << "the refused commit did not end the run";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Path(), tree.Path("a/1.txt"));
    EXPECT_EQ(e.Operation(), "rename");
  }

  // One event per file begun, in the order they were begun.
  std::vector<std::string> begun;
  for (const auto& [label, text] : window.label_log) {
    // Repeats are skipped because the failing file's name is put back on the label at the end, and
    // would otherwise count as a file begun twice.
    if (label == RunLabel::LFileName && std::find(begun.begin(), begun.end(), text) == begun.end())
      begun.push_back(text);
  }
  ASSERT_EQ(window.events.size(), begun.size());
  for (std::size_t i = 0; i < begun.size(); ++i) EXPECT_EQ(window.events[i].path, begun[i]);

  const FileEvent& failed = window.events.front();
  EXPECT_EQ(failed.path, tree.Path("a/1.txt"));
  EXPECT_EQ(failed.outcome, FileOutcome::kFailed);
  EXPECT_EQ(failed.failure.operation, "rename");
  EXPECT_EQ(failed.failure.code, kIoAccessDenied);
  EXPECT_EQ(tree.Read("a/1.txt"), "cat cat");
  // Each later file is committed (its directory's commits ran beside the
  // refused one), left alone after the failure, or had nothing to replace:
  // whichever, the event says what the disk holds.
  std::int64_t committed = 0, left = 0;
  for (std::size_t i = 1; i < window.events.size(); ++i) {
    const FileEvent& e = window.events[i];
    // Cuts off the root and the separator after it, since Read takes a path relative to the tree:
    // "/t/2.txt" under the root "/t" gives "2.txt".
    const std::string bytes = tree.Read(e.path.substr(tree.Root().size() + 1));
    // Handled before the test on the bytes: this file held "dog" from the start, so the absence of
    // "cat" would wrongly mark it as rewritten.
    if (e.path.ends_with("4.txt")) {
      EXPECT_EQ(e.outcome, FileOutcome::kUnchanged);
      continue;
    }
    const bool rewritten = bytes.find("cat") == std::string::npos;
    // Checked in both directions: a file reported as committed must hold the new text, and a file
    // with the new text must be reported as committed.
    EXPECT_EQ(e.outcome == FileOutcome::kCommitted, rewritten) << e.path;
    committed += e.outcome == FileOutcome::kCommitted;
    // Only dropped files that had replacements waiting count as left unchanged; one without any
    // lost nothing.
    left += e.outcome == FileOutcome::kDropped && e.replaced > 0;
  }
  const RunSummary& summary = control.Summary();
  EXPECT_EQ(summary.status, RunStatus::kFailed);
  EXPECT_EQ(summary.files_changed, committed);
  // The 1 is the refused file itself. If 2.txt and 3.txt were both committed the summary holds 2
  // changed and 1 left; if both were dropped with replacements pending, 0 and 3.
  EXPECT_EQ(summary.files_left_unchanged, 1 + left);
  EXPECT_EQ(summary.failure.path, tree.Path("a/1.txt"));
  // The labels show the failing file and the counts up to it.
  EXPECT_EQ(window.Label(RunLabel::LFileName), tree.Path("a/1.txt"));
  // Both matches of a/1.txt and nothing more: the matches in 2.txt and 3.txt would bring the total
  // to 6, but they come after the failing file in walk order.
  EXPECT_EQ(window.Label(RunLabel::LNBFoundInFile), "2");
  EXPECT_EQ(window.Label(RunLabel::LTotalReplaced), "2");
}

// A directory whose listings are refused, as one without read permission.
class Unlistable : public ForwardingEnv {
 public:
  explicit Unlistable(std::string refused) : ForwardingEnv(Env::Default()), refused_(refused) {}
  IoCode OpenListing(Directory& directory, const std::string& pattern, std::uint32_t requested,
                     std::unique_ptr<Listing>* listing) override {
    // Refuses only the directory whose path is exactly this text and leaves the listing pointer
    // untouched; other directories go on to the default environment.
    if (directory.Path() == refused_) return kIoAccessDenied;
    return ForwardingEnv::OpenListing(directory, pattern, requested, listing);
  }

 private:
  std::string refused_;
};

// Unlike a start directory that cannot be listed, which throws, a subdirectory that cannot be
// listed is noted in the summary and the run still ends as done.
TEST(RunControlOutcome, UnlistableSubdirectoryIsReportedOnceAndCountsAsEmpty) {
  TempTree tree;
  tree.Write("1.txt", "cat");
  // Matches the wildcard and contains "cat", so its unchanged text at the end proves that the walk
  // did not reach it.
  tree.Write("locked/2.txt", "cat");
  RunState state;
  ScriptedWindow window;
  window.SetPairs("cat\ndog");
  window.directory = tree.Root();
  window.wildcard = "*.txt";
  window.recurse = true;
  Unlistable env(tree.Path("locked"));
  RunControl control(state, window, env);
  control.StartButtonClick();

  const RunSummary& summary = control.Summary();
  EXPECT_EQ(summary.status, RunStatus::kDone);
  EXPECT_EQ(window.Label(RunLabel::LRunning), "Done");
  ASSERT_EQ(summary.unlisted.size(), 1u);  // both of its listings failed; told once
  EXPECT_EQ(summary.unlisted[0].path, tree.Path("locked"));
  EXPECT_EQ(summary.unlisted[0].code, kIoAccessDenied);
  EXPECT_EQ(summary.files_changed, 1);
  EXPECT_EQ(tree.Read("1.txt"), "dog");
  EXPECT_EQ(tree.Read("locked/2.txt"), "cat");
}

}  // namespace
}  // namespace kav
