// The directory walker on real trees: which files a run hands over, in which
// order, what it asks about read-only files, and how stops and failures end it.
#include "engine/run/directory_walker.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/run/file_rewriter.h"
#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "platform/fault_env.h"
#include "platform/forwarding_env.h"
#include "scripted_window.h"
#include "temp_tree.h"

namespace kav {
namespace {

using testing::NativePath;
using testing::OpenDescriptors;
using testing::ScriptedWindow;
using testing::TempTree;

// Drives whole runs through a scripted window on a real temporary tree and checks what was
// rewritten, asked and shown. A test builds its files, adjusts the window's fields and calls
// Run(), which returns when the run is over; it then reads the outcome from the label log, the
// state's counters and the files themselves. Tests that need a misbehaving file system use a
// derived fixture that hands its own env to the base constructor. The control is declared last
// because it works on the state and the window, which must be built before it and outlive it.
class WalkerTest : public ::testing::Test {
 protected:
  explicit WalkerTest(Env* env = Env::Default()) : control_(state_, window_, *env) {
    // The first line is searched for and the second replaces it, so a file that held cat reads dog
    // once it was processed.
    window_.SetPairs("cat\ndog");
    window_.directory = tree_.Root();
    window_.wildcard = "*.txt";
    window_.recurse = true;
  }

  void Run() { control_.StartButtonClick(); }

  // Full paths of the files handed to the file rewriter, in order.
  std::vector<std::string> Handled() const {
    std::vector<std::string> paths;
    // A file counts as handed over when its path is written to the file name label. The log keeps
    // every write, so order and repeats survive, and the files of several runs in one test add up.
    for (const auto& [label, text] : window_.label_log) {
      if (label == RunLabel::LFileName) paths.push_back(text);
    }
    return paths;
  }
  // For tests where the order of siblings, which is up to the listing, does not matter.
  std::set<std::string> HandledSet() const {
    auto paths = Handled();
    return {paths.begin(), paths.end()};
  }

  TempTree tree_;
  RunState state_;
  ScriptedWindow window_;
  RunControl control_;
};

// An absent path gives -1, which is less than every real position, so a less-than check alone does
// not prove that the path is there.
std::ptrdiff_t IndexOf(const std::vector<std::string>& v, const std::string& s) {
  auto it = std::find(v.begin(), v.end(), s);
  return it == v.end() ? -1 : it - v.begin();
}

TEST_F(WalkerTest, SubdirectoriesComeFirstDeepestFirst) {
  const std::string a = tree_.Write("a.txt", "cat");
  const std::string b = tree_.Write("B/b.txt", "cat");
  const std::string c = tree_.Write("B/C/c.txt", "cat");
  const std::string d = tree_.Write("D/d.txt", "cat");

  Run();

  // B and D may come in either order, so only relations are checked: c before b, and b and d
  // before a.
  const auto order = Handled();
  ASSERT_EQ(order.size(), 4u);
  EXPECT_LT(IndexOf(order, c), IndexOf(order, b));
  EXPECT_LT(IndexOf(order, b), IndexOf(order, a));
  EXPECT_LT(IndexOf(order, d), IndexOf(order, a));
  // The tree of B is walked whole before or after D, never interleaved.
  EXPECT_EQ(IndexOf(order, b) - IndexOf(order, c), 1);
  EXPECT_EQ(order.back(), a);
  for (const char* f : {"a.txt", "B/b.txt", "B/C/c.txt", "D/d.txt"}) EXPECT_EQ(tree_.Read(f), "dog") << f;
  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Done");
}

TEST_F(WalkerTest, WithoutRecursionOnlyTheDirectoryItselfAndNoTicks) {
  const std::string a = tree_.Write("a.txt", "");
  tree_.Write("sub/b.txt", "cat");
  tree_.MakeDir("other");
  window_.recurse = false;

  Run();

  EXPECT_EQ(Handled(), std::vector<std::string>{a});
  EXPECT_EQ(tree_.Read("sub/b.txt"), "cat");
  // An empty file has no line to count, so any tick would be the walker's.
  EXPECT_EQ(state_.TickCounter, 0);
}

TEST_F(WalkerTest, SubdirectoryListingTicksForEveryEntry) {
  // Neither file matches, so every tick is one of a subdirectory listing:
  // the top holds ".", "..", two directories and two files (6 entries), each
  // subdirectory "." and ".." (2 each).
  tree_.Write("one.dat", "");
  tree_.Write("two.dat", "");
  tree_.MakeDir("x");
  tree_.MakeDir("y");

  Run();

  EXPECT_TRUE(Handled().empty());
  // 6 + 2 + 2: the dot entries are counted although they are not entered.
  EXPECT_EQ(state_.TickCounter, 10);
}

TEST_F(WalkerTest, DotEntriesAndPatternNamedDirectoriesAreNotVisited) {
  const std::string seen = tree_.Write("sub/seen.txt", "cat");
  tree_.Write(".hidden/inside.txt", "cat");
  tree_.Write("sub/.backup/old.txt", "cat");
  // These names match *.txt, so only the leading dot can keep them out.
  tree_.Write(".dotfile.txt", "cat");
  tree_.Write("sub/.profile.txt", "cat");
  // A directory named like the pattern is entered, never handed over.
  const std::string inner = tree_.Write("notes.txt/inner.txt", "cat");

  Run();

  EXPECT_EQ(HandledSet(), (std::set<std::string>{seen, inner}));
  EXPECT_EQ(tree_.Read(".hidden/inside.txt"), "cat");
  EXPECT_EQ(tree_.Read(".dotfile.txt"), "cat");
  EXPECT_EQ(tree_.Read("sub/.profile.txt"), "cat");
}

struct PatternCase {
  const char* name;
  const char* pattern;
  std::set<std::string> handled;
};

class WalkerPatternTest : public WalkerTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(WalkerPatternTest, HandsOverExactlyTheMatchingFiles) {
  // The names before the dot differ too, not just the case of the extension, so the files stay
  // apart on file systems that ignore case.
  for (const char* f : {"a.txt", "B.TXT", "c.Txt", "d.text", "noext", "ab.txt.bak"}) tree_.Write(f, "cat");
  window_.wildcard = GetParam().pattern;

  Run();

  std::set<std::string> expected;
  for (const std::string& f : GetParam().handled) expected.insert(tree_.Path(f));
  EXPECT_EQ(HandledSet(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, WalkerPatternTest,
    ::testing::Values(
        PatternCase{"CaseInsensitive", "*.TXT", {"a.txt", "B.TXT", "c.Txt"}},
        PatternCase{"StarDotStarIsEveryName", "*.*",
                    {"a.txt", "B.TXT", "c.Txt", "d.text", "noext", "ab.txt.bak"}},
        PatternCase{"QuestionMarkIsOneCharacter", "?.txt", {"a.txt", "B.TXT", "c.Txt"}},
        PatternCase{"QuestionMarksInside", "?.t??t", {"d.text"}},
        PatternCase{"ExactName", "NOEXT", {"noext"}},
        PatternCase{"StarInTheMiddle", "a*t", {"a.txt"}},
        PatternCase{"NothingMatches", "*.doc", {}},
        PatternCase{"SlashMatchesNothing", "*/a.txt", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// No and a closed prompt skip just the one file and the run still ends as Done; Abort skips the
// file and ends the run with it.
struct AnswerCase {
  const char* name;
  ModalResult answer;
  bool processed;
  bool stopped;
};

class WalkerReadOnlyTest : public WalkerTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(WalkerReadOnlyTest, AnswerDecidesTheFile) {
  // The read-only file sits in a subdirectory so that Abort has an
  // enclosing file left to spare.
  const std::string ro = tree_.Write("sub/ro.txt", "cat");
  // The mode is set after the content, since a read-only file could not be written.
  tree_.Chmod("sub/ro.txt", 0444);
  tree_.Write("top.txt", "cat");
  window_.ask_answers = {GetParam().answer};

  Run();

  // top.txt is writable and raises no question, so one call is expected whatever the answer.
  ASSERT_EQ(window_.ask_calls.size(), 1u);
  const auto& ask = window_.ask_calls[0];
  EXPECT_EQ(ask.caption, "File is ReadOnly or System");
  EXPECT_EQ(ask.line1, ro);
  EXPECT_EQ(ask.line2, "The attribute is ReadOnly or System for this file");
  EXPECT_EQ(ask.line3, "Click Yes to process it, No to skip it, or Abort to cancel the scanning process.");

  if (GetParam().processed) {
    EXPECT_EQ(tree_.Read("sub/ro.txt"), "dog");
    // Yes also gives the file its owner's write permission, and keeps it after the run; the other
    // answers leave the mode at 0444.
    EXPECT_NE(tree_.Mode("sub/ro.txt") & S_IWUSR, 0u) << "read-only bit not cleared";
  } else {
    EXPECT_EQ(tree_.Read("sub/ro.txt"), "cat");
    EXPECT_EQ(tree_.Mode("sub/ro.txt"), 0444u);
  }
  EXPECT_EQ(tree_.Read("top.txt"), GetParam().stopped ? "cat" : "dog");
  EXPECT_EQ(window_.Label(RunLabel::LRunning), GetParam().stopped ? "Stopped" : "Done");
  EXPECT_FALSE(state_.StopRequested);  // cleared by the closing steps
}

INSTANTIATE_TEST_SUITE_P(Answers, WalkerReadOnlyTest,
                         ::testing::Values(AnswerCase{"Yes", mrYes, true, false},
                                           AnswerCase{"No", mrNo, false, false},
                                           AnswerCase{"Closed", mrCancel, false, false},
                                           AnswerCase{"Abort", mrAbort, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalkerTest, RememberedAnswerHoldsForTheRunOnly) {
  for (const char* f : {"r1.txt", "r2.txt", "r3.txt"}) {
    tree_.Write(f, "cat");
    tree_.Chmod(f, 0444);
  }
  // One answer for three files: a second prompt would find the queue empty and get mrNo, leaving a
  // file at cat. Three times dog therefore means that the first answer was reused.
  window_.ask_answers = {mrYes};
  window_.TickReuseBoxAtNextPrompt();

  Run();

  EXPECT_EQ(window_.ask_calls.size(), 1u);
  for (const char* f : {"r1.txt", "r2.txt", "r3.txt"}) EXPECT_EQ(tree_.Read(f), "dog") << f;

  // The next run asks again at its first read-only file.
  tree_.Write("r4.txt", "cat");
  tree_.Chmod("r4.txt", 0444);
  window_.ask_answers = {mrNo};
  Run();
  // The calls of both runs add up, so 2 means one new question. The run has to untick the box in
  // between, or the scripted window would return the remembered Yes without recording a call. The
  // first three files became writable in the first run, so r4.txt is the only one to ask about.
  EXPECT_EQ(window_.ask_calls.size(), 2u);
  EXPECT_EQ(tree_.Read("r4.txt"), "cat");
}

TEST_F(WalkerTest, SimulateScansAReadOnlyFileAnsweredYesWithoutTouchingIt) {
  tree_.Write("ro.txt", "cat cat");
  tree_.Chmod("ro.txt", 0444);
  window_.simulate = true;
  window_.ask_answers = {mrYes};

  Run();

  // Two matches show that the file was really scanned after the Yes, while the unchanged mode
  // below shows that a simulated run does not clear the read-only state.
  EXPECT_EQ(window_.Label(RunLabel::LTotalFound), "2");
  EXPECT_EQ(tree_.Read("ro.txt"), "cat cat");
  EXPECT_EQ(tree_.Mode("ro.txt"), 0444u);
}

TEST_F(WalkerTest, StopInADeepFileEndsEveryLevel) {
  // Whichever file comes first, every other one is a sibling's or an
  // enclosing directory's.
  for (const char* f : {"top.txt", "a/a.txt", "a/b/ab.txt", "a/b/c/abc.txt", "s/s.txt", "s/t/st.txt"}) {
    tree_.Write(f, "cat");
  }
  // Messages pumped before a file is handed over find the label empty and do nothing. The stop
  // therefore falls into the first file, and no second name may appear in the log.
  window_.on_message = [this] {
    if (!window_.Label(RunLabel::LFileName).empty()) control_.StopClick();
  };

  Run();

  EXPECT_EQ(Handled().size(), 1u);
  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Stopped");
  EXPECT_FALSE(state_.StopRequested);
}

TEST_F(WalkerTest, AbortInADeepFileEndsEveryLevel) {
  for (const char* f : {"top.txt", "a/a.txt", "a/b/ab.txt", "a/b/c/abc.txt", "s/s.txt", "s/t/st.txt"}) {
    tree_.Write(f, "cat");
    tree_.Chmod(f, 0444);
  }
  // Every file is read-only, so whichever is reached first asks. A walk that went on at any level
  // would show up as a second question.
  window_.ask_answers = {mrAbort};

  Run();

  EXPECT_EQ(window_.ask_calls.size(), 1u);
  // The question comes before the hand-over, so an aborted file never reaches the file name label.
  EXPECT_TRUE(Handled().empty());
  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Stopped");
}

#ifndef _WIN32  // links, FIFOs and extended attributes
TEST_F(WalkerTest, SymbolicLinksAreNeverFollowed) {
  const std::string a = tree_.Write("a.txt", "cat");
  tree_.MakeDir("sub");
  // A loop back to the top and a link to a matching file.
  ASSERT_EQ(symlink("..", tree_.Path("sub/up").c_str()), 0);
  ASSERT_EQ(symlink(tree_.Root().c_str(), tree_.Path("loop").c_str()), 0);
  ASSERT_EQ(symlink("a.txt", tree_.Path("link.txt").c_str()), 0);

  Run();

  EXPECT_EQ(Handled(), std::vector<std::string>{a});
  // Renaming a new file over link.txt would have replaced the link itself.
  EXPECT_TRUE(std::filesystem::is_symlink(tree_.Path("link.txt")));
}

TEST_F(WalkerTest, FifoMatchingThePatternIsNeverOpened) {
  // Opening the FIFO for reading would block with no writer: the run would hang.
  ASSERT_EQ(mkfifo(tree_.Path("pipe.txt").c_str(), 0644), 0);
  const std::string a = tree_.Write("a.txt", "cat");

  Run();

  EXPECT_EQ(Handled(), std::vector<std::string>{a});
}
#endif  // POSIX only

TEST_F(WalkerTest, TemporaryFileNameIsNeverHandedOver) {
  tree_.Write("_KAVTMP_.$$$", "cat");
  // This pattern takes every name, so it is the name of the run's own temporary file that keeps it
  // out.
  window_.wildcard = "*.*";

  Run();

  EXPECT_TRUE(Handled().empty());
  EXPECT_EQ(tree_.Read("_KAVTMP_.$$$"), "cat");
  EXPECT_EQ(window_.Label(RunLabel::LTotalFound), "0");
}

// Whatever keeps a file from being handled twice must not go by the bare name alone: the same name
// in another directory is another file.
TEST_F(WalkerTest, SameNameInTwoDirectoriesIsHandledInBoth) {
  const std::string one = tree_.Write("one/readme.txt", "cat");
  const std::string two = tree_.Write("two/readme.txt", "cat");
  const std::string top = tree_.Write("readme.txt", "cat");

  Run();

  EXPECT_EQ(HandledSet(), (std::set<std::string>{one, two, top}));
  EXPECT_EQ(tree_.Read("one/readme.txt"), "dog");
  EXPECT_EQ(tree_.Read("two/readme.txt"), "dog");
  EXPECT_EQ(tree_.Read("readme.txt"), "dog");
}

TEST_F(WalkerTest, PathsAreTheDirectoryTextSlashName) {
  tree_.Write("a.txt", "");
  window_.recurse = false;
  // A separator is added only when the text does not end in one, and typed ones are kept: root/
  // gives root/a.txt and root// gives root//a.txt.
  window_.directory = tree_.Root() + NativePath("/");
  Run();
  window_.directory = tree_.Root() + NativePath("//");
  Run();

  EXPECT_EQ(Handled(), (std::vector<std::string>{tree_.Root() + NativePath("/a.txt"), tree_.Root() + NativePath("//a.txt")}));
}

TEST_F(WalkerTest, RelativeDirectoryIsListedFromTheCurrentDirectoryAtTheStart) {
  tree_.Write("a.txt", "cat");
  tree_.Write("docs/a.txt", "cat");
  tree_.Write("docs/b/b.txt", "cat");
  // A second docs with the same names: a walk that looked up the relative path again after the
  // move would rewrite these files instead.
  tree_.Write("elsewhere/docs/a.txt", "cat");
  tree_.Write("elsewhere/docs/b/b.txt", "cat");
  // The member initialiser runs before the constructor's body, so before holds the directory the
  // test started in. The destructor goes back there, as the current directory belongs to the whole
  // process and this one is about to be removed with the tree.
  struct CurrentDirectory {
    std::filesystem::path before = std::filesystem::current_path();
    explicit CurrentDirectory(const std::string& to) { std::filesystem::current_path(to); }
    ~CurrentDirectory() { std::filesystem::current_path(before); }
  } in_tree(tree_.Root());
  // Read back instead of taken from tree_.Root(), because the system may spell the directory
  // differently, for example with links resolved, and the expected paths begin with its spelling.
  const std::string root = std::filesystem::current_path().string();

  window_.directory = "docs";
  // The directory picker, used during the run, moves the current directory.
  window_.on_message = [&] { std::filesystem::current_path(tree_.Root() + "/elsewhere"); };
  Run();
  window_.on_message = nullptr;
  // The hook of the first run left the process in elsewhere. The dot typed next is joined as it
  // stands, which gives root/./a.txt.
  std::filesystem::current_path(tree_.Root());
  window_.directory = ".";
  window_.recurse = false;
  Run();

  EXPECT_EQ(Handled(), (std::vector<std::string>{NativePath(root + "/docs/b/b.txt"),
                                                 NativePath(root + "/docs/a.txt"), NativePath(root + "/./a.txt")}));
  EXPECT_EQ(tree_.Read("docs/b/b.txt"), "dog");
  EXPECT_EQ(tree_.Read("elsewhere/docs/b/b.txt"), "cat");
}

// Yields every entry twice in a row, as a listing may do with a file that was
// rewritten (a new entry of the same name) while the listing was open.
class EchoingEnv : public ForwardingEnv {
 public:
  EchoingEnv() : ForwardingEnv(Env::Default()) {}

  IoCode OpenListing(Directory& directory, const std::string& pattern, std::uint32_t requested,
                     std::unique_ptr<Listing>* listing) override {
    std::unique_ptr<Listing> base;
    IoCode code = ForwardingEnv::OpenListing(directory, pattern, requested, &base);
    // Wrapped only on success; on failure the caller's listing stays as it was and the code tells
    // why.
    if (code == kIoOk) *listing = std::make_unique<Echo>(std::move(base));
    return code;
  }

 private:
  class Echo : public Listing {
   public:
    explicit Echo(std::unique_ptr<Listing> base) : base_(std::move(base)) {}
    bool Next(DirEntry* entry) override {
      // Entries a and b come out as a, a, b, b: each fresh entry sets pending_, and the next call
      // returns the copy without moving the base on. The last entry is repeated too before the end
      // is reported.
      if (pending_) {
        *entry = last_;
        pending_ = false;
        return true;
      }
      if (!base_->Next(entry)) return false;
      last_ = *entry;
      pending_ = true;
      return true;
    }

   private:
    std::unique_ptr<Listing> base_;
    DirEntry last_;
    bool pending_ = false;
  };
};

// Puts a test double env in place before the run control that uses it.
template <typename E>
struct EnvHolder {
  // Base classes are built in the order listed and before any member, so with this holder as first
  // base, env_ exists when its address reaches WalkerTest's constructor. It is also destroyed
  // after the control. A member of the derived fixture would be built too late and go too early.
  E env_;
};

class EchoingWalkerTest : private EnvHolder<EchoingEnv>, public WalkerTest {
 protected:
  EchoingWalkerTest() : WalkerTest(&env_) {}
};

TEST_F(EchoingWalkerTest, AFileYieldedAgainIsHandledOnce) {
  const std::string a = tree_.Write("a.txt", "cat");
  const std::string b = tree_.Write("b.txt", "cat cat");
  const std::string c = tree_.Write("sub/a.txt", "cat");

  Run();

  const auto order = Handled();
  // Counted on the ordered list, since a set would hide a repeat. The entry of sub comes twice as
  // well, so a second walk of that directory would also show here.
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), (std::set<std::string>{a, b, c}));
  // 1 + 2 + 1: one in a.txt, two in b.txt and one in sub/a.txt.
  EXPECT_EQ(window_.Label(RunLabel::LTotalReplaced), "4");
}

// Refuses to list one directory, and fails opening one file for reading.
class RefusingEnv : public ForwardingEnv {
 public:
  RefusingEnv() : ForwardingEnv(Env::Default()) {}
  // Full paths, compared as exact text: a test has to spell them as the directory's Path(),
  // followed for a file by the separator and its name.
  std::string unlistable, unreadable;
  // Counts the listings passed on to the base env, without the refused ones. It never goes down,
  // so it is a total and not the number open at the moment.
  int open_listings = 0;

  IoCode OpenListing(Directory& directory, const std::string& pattern, std::uint32_t requested,
                     std::unique_ptr<Listing>* listing) override {
    if (directory.Path() == unlistable) return kIoAccessDenied;
    ++open_listings;
    return ForwardingEnv::OpenListing(directory, pattern, requested, listing);
  }
  IoCode OpenForRead(Directory& directory, std::string_view name,
                     std::unique_ptr<ReadableFile>* file) override {
    if (directory.Path() + kPathSeparator + std::string(name) == unreadable) return kIoAccessDenied;
    return ForwardingEnv::OpenForRead(directory, name, file);
  }
};

class RefusingWalkerTest : protected EnvHolder<RefusingEnv>, public WalkerTest {
 protected:
  RefusingWalkerTest() : WalkerTest(&env_) {}
};

TEST_F(RefusingWalkerTest, ASubdirectoryThatCannotBeListedCountsAsEmpty) {
  const std::string a = tree_.Write("a.txt", "cat");
  tree_.Write("closed/b.txt", "cat");
  // Access denied on a subdirectory is passed over and the run still ends as Done, unlike running
  // out of descriptors, which ends it with an error.
  env_.unlistable = tree_.Path("closed");

  Run();

  EXPECT_EQ(Handled(), std::vector<std::string>{a});
  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Done");
}

TEST_F(RefusingWalkerTest, FailureInADeepFileReleasesEveryListingAndEndsTheRun) {
  for (const char* f : {"top.txt", "a/a.txt", "a/b/c/abc.txt", "s/s.txt"}) tree_.Write(f, "cat");
  const std::string deep = tree_.Write("a/b/c/d/deep.txt", "cat");
  env_.unreadable = deep;
  // Taken once the tree is built and just before the run, so a difference afterwards is a
  // descriptor that the run left open.
  const int descriptors = OpenDescriptors();
  bool idle_when_raised = false;

  try {
    Run();
    ADD_FAILURE() << "the failure did not leave the run";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), "File access denied");
    // Idle means Start enabled, Stop disabled and no run in progress, all of it by the time the
    // exception reaches the caller.
    idle_when_raised = window_.start_enabled && !window_.stop_enabled && !state_.RunInProgress;
  }

  EXPECT_TRUE(idle_when_raised);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Stopped");
  // The name is shown before the file is opened, so the file that failed is the last one in the
  // log.
  EXPECT_EQ(Handled().back(), deep);
  // The way to deep.txt leads through five directories, the top, a, a/b, a/b/c and a/b/c/d, and
  // each needs at least one listing.
  EXPECT_GE(env_.open_listings, 5) << "the failure came before the walk reached depth 5";
  // Nothing after the failing file: the top directory's own file was last in line.
  EXPECT_EQ(tree_.Read("top.txt"), "cat");
  // s/s.txt is left out of these checks: s may be walked before a, and its file would then have
  // been dealt with before the failure.
  EXPECT_EQ(tree_.Read("a/a.txt"), "cat");

  // A following run starts normally.
  env_.unreadable.clear();
  Run();
  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Done");
  EXPECT_EQ(tree_.Read("top.txt"), "dog");
}

// For failures of one particular call: FailNth takes the operation, which call of it is to fail,
// counted from 1, and the errno value to fail with.
class FaultWalkerTest : protected EnvHolder<FaultInjectingEnv>, public WalkerTest {
 protected:
  FaultWalkerTest() : WalkerTest(&env_) {}
};

TEST_F(FaultWalkerTest, RunningOutOfDescriptorsIsReportedNotSkipped) {
  tree_.Write("a.txt", "cat");
  tree_.Write("sub/b.txt", "cat");
  // The second listing is the subdirectory's.
  env_.FailNth(FaultOp::kOpenListing, 2, EMFILE);

  // Taking sub for empty here would end the run as Done with sub/b.txt never looked at.
  EXPECT_THROW(Run(), EInOutError);

  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Stopped");
  // The top directory's own files come after sub, so this one was not reached.
  EXPECT_EQ(tree_.Read("a.txt"), "cat");
  EXPECT_EQ(tree_.Read("sub/b.txt"), "cat");
}

TEST_F(FaultWalkerTest, NoQuestionAboutAReadOnlyFileFollowsAFailedCommit) {
  // Subdirectories come first: sub/a.txt is handed over before ro.txt.
  const std::string a = tree_.Write("sub/a.txt", "cat");
  tree_.Write("ro.txt", "cat");
  tree_.Chmod("ro.txt", 0444);
  // Fails the rename that would put the new text of sub/a.txt in place.
  env_.FailNth(FaultOp::kRename, 1, EBUSY);

  try {
    Run();
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    // The error names the file whose commit failed, not the one the walk had got to.
    EXPECT_EQ(e.Path(), a);
  }

  // The outcome of the files handed over earlier has to be known before the user is asked.
  // Otherwise a Yes could clear the read-only state of ro.txt in a run that has already failed.
  EXPECT_TRUE(window_.ask_calls.empty());
  EXPECT_EQ(tree_.Mode("ro.txt"), 0444u);
  EXPECT_EQ(tree_.Read("sub/a.txt"), "cat");
  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Stopped");
}

// ---------------------------------------------------------------------------
// Other programs at work beside the run.

#ifndef _WIN32  // links, FIFOs and extended attributes
// Calls `hook` once, just before the first temporary file is made: after the
// file was listed and read, before its commit.
class HookedEnv : public ForwardingEnv {
 public:
  HookedEnv() : ForwardingEnv(Env::Default()) {}
  std::function<void()> before_create;

  IoCode CreateTemporary(Directory& directory, std::string_view name,
                         std::unique_ptr<WritableFile>* file) override {
    // The hook is taken out of the member before it is called, so it runs once for each time it is
    // set. Both ways of making a temporary file check it, as a commit may use either.
    if (before_create) std::exchange(before_create, nullptr)();
    return ForwardingEnv::CreateTemporary(directory, name, file);
  }
  IoCode CreateNamelessTemporary(Directory& directory, std::string_view name,
                                 std::unique_ptr<WritableFile>* file) override {
    if (before_create) std::exchange(before_create, nullptr)();
    return ForwardingEnv::CreateNamelessTemporary(directory, name, file);
  }
};

class RaceTest : protected EnvHolder<HookedEnv>, public WalkerTest {
 protected:
  RaceTest() : WalkerTest(&env_) {}

  // Moves tree/sub aside and puts a link to `outside` in its place.
  void SwapSubForLinkTo(const TempTree& outside) {
    // A rename keeps the directory itself, so whoever holds sub open still works in what is now
    // moved, while the path tree/sub leads to the other tree.
    std::filesystem::rename(tree_.Path("sub"), tree_.Path("moved"));
    std::filesystem::create_directory_symlink(outside.Root(), tree_.Path("sub"));
  }
};

TEST_F(RaceTest, ADirectorySwappedForALinkBeforeTheCommitLeadsNowhereElse) {
  TempTree outside;
  tree_.Write("sub/a.txt", "cat inside");
  outside.Write("a.txt", "cat outside");
  env_.before_create = [&] { SwapSubForLinkTo(outside); };

  Run();

  EXPECT_EQ(window_.Label(RunLabel::LRunning), "Done");
  EXPECT_EQ(outside.Read("a.txt"), "cat outside");
  // The new text lands in the directory that was opened for the walk, whatever its path names by
  // the time of the commit.
  EXPECT_EQ(tree_.Read("moved/a.txt"), "dog inside");
  EXPECT_FALSE(std::filesystem::exists(outside.Path(std::string(kTempFileName))));
}

TEST_F(RaceTest, ADirectorySwappedForALinkAtTheReadOnlyPromptLeadsNowhereElse) {
  TempTree outside;
  tree_.Write("sub/ro.txt", "cat inside");
  tree_.Chmod("sub/ro.txt", 0444);
  outside.Write("ro.txt", "cat outside");
  outside.Chmod("ro.txt", 0444);
  window_.ask_answers = {mrYes};
  // Runs after the question is put and before the answer is returned, so the Yes is acted on when
  // the path already leads elsewhere.
  window_.on_ask = [&] { SwapSubForLinkTo(outside); };

  Run();

  // The change of mode has to go through the opened directory just like the rewrite, or this file
  // would become writable.
  EXPECT_EQ(outside.Mode("ro.txt"), 0444u);
  EXPECT_EQ(outside.Read("ro.txt"), "cat outside");
  EXPECT_EQ(tree_.Read("moved/ro.txt"), "dog inside");
  // The old 0444 with the owner's write bit added: 0444 | 0200 = 0644.
  EXPECT_EQ(tree_.Mode("moved/ro.txt"), 0644u);
}

// A file another program wrote to after the run read it keeps that
// program's text, and the run says which file and why.
TEST_F(RaceTest, AFileChangedDuringTheRunIsLeftWithTheOtherEdit) {
  const std::string a = tree_.Write("a.txt", "cat\n");
  // The stream is a temporary object, closed at the end of the statement, so the added line is in
  // the file before the run goes on to make its own temporary one.
  env_.before_create = [&] { std::ofstream(a, std::ios::app) << "edited elsewhere\n"; };

  try {
    Run();
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Code(), kIoChanged);
    EXPECT_EQ(e.Path(), a);
    EXPECT_STREQ(e.what(), "File changed during the run");
  }
  EXPECT_EQ(tree_.Read("a.txt"), "cat\nedited elsewhere\n");
  // The refused commit also takes its temporary file away.
  EXPECT_FALSE(std::filesystem::exists(tree_.Path(std::string(kTempFileName))));
}

// What belongs to a file goes with its new text: the access control list
// (so the mode is exactly what it was, no group bits gained) and the
// user's attributes.
TEST_F(RaceTest, AccessControlListAndUserAttributesAreKept) {
  const std::string a = tree_.Write("a.txt", "cat\n");
  // Not every file system takes user attributes, so a refusal skips the test. The 4 is the length
  // of the value without its final zero.
  if (::setxattr(a.c_str(), "user.kav.note", "kept", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
  // Once a file has such a list, the group bits of its mode show the mask, rwx here, although the
  // owning group is given nothing. A copy of the mode alone would therefore grant the group real
  // access.
  const std::string acl = "setfacl -m u:nobody:rwx,g::---,m::rwx '" + a + "' 2>/dev/null";
  if (std::system(acl.c_str()) != 0) GTEST_SKIP() << "setfacl is missing or refused";
  auto attribute = [&](const char* name) {
    char value[256];
    ssize_t n = ::getxattr(a.c_str(), name, value, sizeof value);
    // Built from the returned length, since the list is stored in binary form and may contain zero
    // bytes.
    return n < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(n));
  };
  const std::string acl_before = attribute("system.posix_acl_access");
  // Read after setfacl, which changes the group bits that the mode shows.
  const mode_t mode_before = tree_.Mode("a.txt");

  Run();

  EXPECT_EQ(tree_.Read("a.txt"), "dog\n");
  EXPECT_EQ(attribute("system.posix_acl_access"), acl_before);
  EXPECT_EQ(attribute("user.kav.note"), "kept");
  EXPECT_EQ(tree_.Mode("a.txt"), mode_before);
}

TEST_F(FaultWalkerTest, AnAttributeThatCannotBeCarriedFailsTheCommit) {
  const std::string a = tree_.Write("a.txt", "cat\n");
  if (::setxattr(a.c_str(), "user.kav.note", "kept", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
  // The first call reads them, the second sets them on the new text.
  env_.FailNth(FaultOp::kAttributes, 2, ENOSPC);

  // An attribute that cannot be set on the new text ends the run with an error instead of being
  // dropped silently; the old text stays and no temporary file is left.
  EXPECT_THROW(Run(), EInOutError);

  EXPECT_EQ(tree_.Read("a.txt"), "cat\n");
  EXPECT_FALSE(std::filesystem::exists(tree_.Path(std::string(kTempFileName))));
}
#endif  // POSIX only

}  // namespace
}  // namespace kav
