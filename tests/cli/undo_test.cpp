// kav-cli --undo, --runs, --forget and --no-undo over real trees: a run and
// its undo give back every file byte for byte and with its mode; a file
// edited since is left alone; a run killed midway is undone for what it
// replaced.
#ifndef _WIN32
#include <signal.h>
#include <sys/xattr.h>
#endif

#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "tests/cli/cli_process.h"
#include "tests/cli/scratch_state.h"

namespace kav::cli::testing {
namespace {

using Args = std::vector<std::string>;

fs::perms ModeOf(const std::string& path) { return fs::status(path).permissions(); }

// Plain --undo, from the tree's folder.
Outcome UndoIn(const TempTree& tree) {
  InFolder here(tree.Root());
  return RunCli({"--undo"});
}

class Undo : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunCli({"--forget"}).exit_code, 0); }
};

const std::map<std::string, std::string> kTree = {
    {"lf.txt", "a cat\nkeep\n"},
    {"crlf.txt", "a cat\r\nkeep\r\n"},
    {"cr.txt", "a cat\rkeep\r"},
    {"none.txt", "keep\nlast cat"},
    {"ctrlz.txt", std::string("cat\r\n\x1a" "cat tail")},
    {"sub/deeper/nested.txt", "cat\n"},
    {"sub/same.txt", "nothing\n"},
};

TEST_F(Undo, GivesBackEveryFileWithItsMode) {
  TempTree tree;
  for (const auto& [name, bytes] : kTree) tree.Write(name, bytes);
  tree.Write("sub/read-only.txt", "cat\n", fs::perms(0444));
  tree.Write("private.txt", "cat\n", fs::perms(0600));
  std::map<std::string, fs::perms> modes;
  for (const std::string& name : tree.Names()) modes[name] = ModeOf(tree.Path(name));

  Outcome run = RunCli({"-R", "--read-only=process", tree.Dir(), "cat", "dog"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(tree.Read("sub/deeper/nested.txt"), "dog\n");
  ASSERT_EQ(tree.Read("sub/read-only.txt"), "dog\n");

  Outcome undo = UndoIn(tree);
  EXPECT_EQ(undo.exit_code, 0) << undo.err;
  EXPECT_NE(undo.out.find(", 8 files restored"), std::string::npos) << undo.out;
  for (const auto& [name, bytes] : kTree) EXPECT_EQ(tree.Read(name), bytes) << name;
  EXPECT_EQ(tree.Read("sub/read-only.txt"), "cat\n");
  EXPECT_EQ(tree.Read("private.txt"), "cat\n");
  for (const auto& [name, mode] : modes) EXPECT_EQ(ModeOf(tree.Path(name)), mode) << name;
  EXPECT_EQ(tree.Names().size(), modes.size()) << "no temporary file left";

  Outcome again = UndoIn(tree);
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("was undone already"), std::string::npos) << again.err;
}

TEST_F(Undo, LeavesAFileEditedSinceAloneAndNamesIt) {
  TempTree tree;
  tree.Write("a.txt", "cat\n");
  tree.Write("b.txt", "cat\n");
  ASSERT_EQ(RunCli({tree.Dir(), "cat", "dog"}).exit_code, 0);
  tree.Write("a.txt", "dog, edited by hand\n");

  Outcome undo = UndoIn(tree);
  EXPECT_EQ(undo.exit_code, 1);
  EXPECT_NE(undo.err.find(tree.Path("a.txt") + ": changed since the run; left as it is."), std::string::npos)
      << undo.err;
  EXPECT_EQ(tree.Read("a.txt"), "dog, edited by hand\n");
  EXPECT_EQ(tree.Read("b.txt"), "cat\n");
}

TEST_F(Undo, RunsListsWhatIsKeptAndAnEarlierRunCanBeUndone) {
  TempTree tree;
  tree.Write("a.txt", "cat\n");
  ASSERT_EQ(RunCli({tree.Dir(), "cat", "dog"}).exit_code, 0);
  // Nothing kept: a simulation, a preview, a run without undo, a run that
  // changes nothing.
  ASSERT_EQ(RunCli({"-n", tree.Dir(), "dog", "x"}).exit_code, 0);
  ASSERT_EQ(RunCli({"--diff", tree.Dir(), "dog", "x"}).exit_code, 0);
  ASSERT_EQ(RunCli({"--no-undo", tree.Dir(), "dog", "cow"}).exit_code, 0);
  ASSERT_EQ(RunCli({tree.Dir(), "absent", "x"}).exit_code, 0);
  ASSERT_EQ(tree.Read("a.txt"), "cow\n");

  Outcome runs = RunCli({"--runs"});
  ASSERT_EQ(runs.exit_code, 0);
  ASSERT_EQ(std::count(runs.out.begin(), runs.out.end(), '\n'), 1) << runs.out;
  EXPECT_NE(runs.out.find("  1 file  4 B  " + tree.Dir() + "  'cat' -> 'dog'\n"), std::string::npos) << runs.out;
  const std::string id = runs.out.substr(0, runs.out.find(' '));

  // The file changed after that run: it is left alone.
  Outcome undo = RunCli({"--undo=" + id});
  EXPECT_EQ(undo.exit_code, 1);
  EXPECT_EQ(tree.Read("a.txt"), "cow\n");
  EXPECT_NE(RunCli({"--runs"}).out.find("(undone)"), std::string::npos);

  EXPECT_EQ(RunCli({"--undo=19700101-000000"}).exit_code, 1);
  ASSERT_EQ(RunCli({"--forget"}).exit_code, 0);
  EXPECT_EQ(RunCli({"--runs"}).out, "No runs kept.\n");
  EXPECT_EQ(UndoIn(tree).exit_code, 1);
}

TEST_F(Undo, KeepsTheLastTwentyRuns) {
  TempTree tree;
  tree.Write("a.txt", "0\n");
  for (int i = 0; i < 22; ++i)
    ASSERT_EQ(RunCli({tree.Dir(), std::to_string(i), std::to_string(i + 1)}).exit_code, 0);
  Outcome runs = RunCli({"--runs"});
  EXPECT_EQ(std::count(runs.out.begin(), runs.out.end(), '\n'), 20) << runs.out;
  EXPECT_NE(runs.out.find("'21' -> '22'"), std::string::npos);
  EXPECT_EQ(runs.out.find("'1' -> '2'\n"), std::string::npos) << "the oldest go first";
}

#ifndef _WIN32  // SIGKILL
// The journal's record of a file is on disk before its rename, so whatever
// a killed run replaced is taken back.
TEST_F(Undo, TakesBackWhatAKilledRunReplaced) {
  TempTree tree;
  const std::string text(32 * 1024, 'c');  // each file takes a commit of its own
  // Enough files that the run is still going when a few are kept.
  constexpr int kDirs = 4, kFiles = 150;
  for (int d = 0; d < kDirs; ++d)
    for (int f = 0; f < kFiles; ++f) tree.Write("d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt", text);

  Child child({"-R", tree.Dir(), "c", "x"});
  // Killed once a few files are known in the journal to be made, each just
  // before its rename: with at most four commits under way, five mean at
  // least one file replaced.
  auto made = [&] {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(kState->Root()))
      if (e.path().filename() == "log") {
        std::ifstream in(e.path(), std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(in)), {});
        for (std::size_t at = log.find(" M "); at != std::string::npos; at = log.find(" M ", at + 1)) ++n;
      }
    return n;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!child.Exited() && made() < 5 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(child.Pid(), SIGKILL);
  Outcome killed = child.Wait();
  ASSERT_EQ(killed.signal, SIGKILL) << "the run ended before it could be killed";

  int replaced = 0;
  for (int d = 0; d < kDirs; ++d)
    for (int f = 0; f < kFiles; ++f)
      replaced += tree.Read("d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt") != text;
  EXPECT_GT(replaced, 0);
  EXPECT_LT(replaced, kDirs * kFiles);
  // Not going any more (its lock died with it), and listed with the files
  // it replaced, not those it had only kept.
  Outcome runs = RunCli({"--runs"});
  EXPECT_EQ(runs.out.find("(running)"), std::string::npos) << runs.out;
  EXPECT_NE(runs.out.find("  " + std::to_string(replaced) + " file"), std::string::npos) << runs.out;

  Outcome undo = UndoIn(tree);
  EXPECT_EQ(undo.exit_code, 0) << undo.err;
  EXPECT_NE(undo.out.find(", " + std::to_string(replaced) + " file"), std::string::npos) << undo.out;
  for (int d = 0; d < kDirs; ++d)
    for (int f = 0; f < kFiles; ++f)
      EXPECT_TRUE(tree.Read("d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt") == text) << d << "/" << f;
}

// A run holds its journal entry while it goes on: undo, by name or not, and
// --forget refuse it, naming it and its process, and change nothing; --runs
// marks it, and an all-or-nothing run going is not named as unfinished.
// Once it has ended, undo takes it back (all or nothing: it put its file
// back itself).
class UndoWhileRunning : public Undo, public ::testing::WithParamInterface<bool> {};

TEST_P(UndoWhileRunning, IsRefusedUntilTheRunEnds) {
  const bool all_or_nothing = GetParam();
  TempTree tree;
  tree.Write("a.txt", "a cat\n");
  tree.Write("b.txt", "b cat\n");
  InFolder here(tree.Root());
  PtyChild run(all_or_nothing ? Args{"-Q", "--all-or-nothing", tree.Dir(), "cat", "dog"}
                              : Args{"-Q", tree.Dir(), "cat", "dog"});
  ASSERT_TRUE(run.ReadUntil("Replace?")) << run.Seen();
  const std::string first = run.Seen().find(tree.Path("a.txt")) != std::string::npos ? "a.txt" : "b.txt";
  run.Write("y\n");
  ASSERT_TRUE(run.ReadUntil("Replace?")) << run.Seen();
  // Its commit goes on in the background.
  const std::string replaced = first.substr(0, 1) + " dog\n";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (tree.Read(first) != replaced && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(tree.Read(first), replaced);

  Outcome runs = RunCli({"--runs"});
  const std::string id = runs.out.substr(0, runs.out.find(' '));
  EXPECT_TRUE(runs.out.ends_with("  1 file  6 B  " + tree.Dir() + "  'cat' -> 'dog'  (running)\n")) << runs.out;
  EXPECT_EQ(runs.err, "");
  const std::string going = "kav-cli: run " + id + " in " + tree.Dir() + " is still going (process " +
                            std::to_string(run.Pid()) + ").\n";
  for (const Args& args : {Args{"--undo"}, Args{"--undo=" + id}, Args{"--forget"}}) {
    Outcome refused = RunCli(args);
    EXPECT_EQ(refused.exit_code, 1) << args[0];
    EXPECT_EQ(refused.out, "") << args[0];
    EXPECT_EQ(refused.err, going) << args[0];
  }
  EXPECT_EQ(tree.Read(first), replaced);
  EXPECT_EQ(RunCli({"--runs"}).out, runs.out);

  run.Write("q\n");
  EXPECT_EQ(run.Finish(), 3) << run.Seen();
  if (all_or_nothing) {
    EXPECT_EQ(tree.Read(first), first.substr(0, 1) + " cat\n");
    return;
  }
  Outcome undo = RunCli({"--undo"});
  EXPECT_EQ(undo.exit_code, 0) << undo.err;
  EXPECT_EQ(undo.out, "Undoing run " + id + " in " + tree.Dir() + ": 'cat' -> 'dog'\nUndone: run " + id +
                          ", 1 file restored\n");
  EXPECT_EQ(tree.Read(first), first.substr(0, 1) + " cat\n");
}

INSTANTIATE_TEST_SUITE_P(Runs, UndoWhileRunning, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AllOrNothing" : "Plain"; });
#endif


// Undo after undo steps back run by run, the last run first.
TEST_F(Undo, StepsBackRunByRun) {
  TempTree tree;
  tree.Write("a.txt", "cat\n");
  for (const auto& [from, to] : {std::pair{"cat", "dog"}, {"dog", "cow"}, {"cow", "ant"}})
    ASSERT_EQ(RunCli({tree.Dir(), from, to}).exit_code, 0);
  ASSERT_EQ(tree.Read("a.txt"), "ant\n");
  for (const char* text : {"cow\n", "dog\n", "cat\n"}) {
    Outcome undo = UndoIn(tree);
    EXPECT_EQ(undo.exit_code, 0) << undo.err;
    EXPECT_EQ(tree.Read("a.txt"), text);
  }
  Outcome none = UndoIn(tree);
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_NE(none.err.find("was undone already"), std::string::npos) << none.err;
}

// The journal is one per user: plain --undo takes back the latest run made
// in, above or below the folder it is asked in, names it first, and only
// names a later run made elsewhere.
TEST_F(Undo, PlainUndoKeepsToTheFolderItIsAskedIn) {
  TempTree a, b;
  a.Write("x.txt", "cat\n");
  a.Write("sub/y.txt", "cat\n");
  b.Write("x.txt", "cat\n");
  ASSERT_EQ(RunCli({"-R", a.Dir(), "cat", "dog"}).exit_code, 0);
  ASSERT_EQ(RunCli({b.Dir(), "cat", "cow"}).exit_code, 0);
  Outcome runs = RunCli({"--runs"});
  const std::string id_a = runs.out.substr(0, runs.out.find(' '));
  const std::string second = runs.out.substr(runs.out.find('\n') + 1);
  const std::string id_b = second.substr(0, second.find(' '));
  ASSERT_NE(id_a, id_b);
  const std::string elsewhere = "kav-cli: the latest run, " + id_b + " in " + b.Dir() +
                                ", is not under this folder; kav-cli --undo=" + id_b + " takes it back\n";
  {
    InFolder here(a.Path("sub"));  // within a's run
    Outcome undo = RunCli({"--undo"});
    EXPECT_EQ(undo.exit_code, 0) << undo.err;
    EXPECT_TRUE(undo.out.starts_with("Undoing run " + id_a + " in " + a.Dir() + ": 'cat' -> 'dog'\n")) << undo.out;
    EXPECT_NE(undo.out.find(", 2 files restored"), std::string::npos) << undo.out;
    EXPECT_EQ(undo.err, elsewhere);
    EXPECT_EQ(a.Read("x.txt"), "cat\n");
    EXPECT_EQ(a.Read("sub/y.txt"), "cat\n");
    EXPECT_EQ(b.Read("x.txt"), "cow\n");
  }
  {
    InFolder here(a.Root());  // nothing of a's left to take back
    Outcome undo = RunCli({"--undo"});
    EXPECT_EQ(undo.exit_code, 1);
    EXPECT_EQ(undo.out, "");
    EXPECT_EQ(undo.err, elsewhere);
    EXPECT_EQ(b.Read("x.txt"), "cow\n");
  }
  {
    InFolder here(b.Root().parent_path());  // b's run lies inside it
    Outcome undo = RunCli({"--undo"});
    EXPECT_EQ(undo.exit_code, 0) << undo.err;
    EXPECT_TRUE(undo.out.starts_with("Undoing run " + id_b + " in " + b.Dir() + ": 'cat' -> 'cow'\n")) << undo.out;
    EXPECT_EQ(undo.err, "");
    EXPECT_EQ(b.Read("x.txt"), "cat\n");
  }
}

#ifndef _WIN32  // owners and permission bits
// Edges of the journal, each with its own reason and exit status, and
// nothing changed.
struct JournalEdge {
  const char* name;
  // Readies the journal, which holds one run of "cat" -> "dog" in the tree.
  std::function<void(const fs::path& journal)> arrange;
  Args args;  // "{}" stands for the tree
  int exit_code;
  std::string out;  // standard output, whole
  std::string err;  // a fragment of standard error; "{}" stands for the journal folder
};

class JournalEdges : public Undo, public ::testing::WithParamInterface<JournalEdge> {};

TEST_P(JournalEdges, AreToldAndChangeNothing) {
  const JournalEdge& c = GetParam();
  TempTree tree;
  tree.Write("a.txt", "cat\n");
  ASSERT_EQ(RunCli({tree.Dir(), "cat", "dog"}).exit_code, 0);
  const fs::path journal = fs::path(kState->Root()) / "kav";
  c.arrange(journal);
  Args args;
  for (const std::string& a : c.args) args.push_back(a == "{}" ? tree.Dir() : a);
  Outcome o = RunCli(args);
  fs::permissions(journal, fs::perms(0700));
  EXPECT_EQ(o.exit_code, c.exit_code) << o.out << o.err;
  EXPECT_EQ(o.out, c.out);
  std::string err = c.err;
  if (auto at = err.find("{}"); at != std::string::npos) err.replace(at, 2, journal.string());
  EXPECT_NE(o.err.find(err), std::string::npos) << o.err;
  EXPECT_EQ(tree.Read("a.txt"), "dog\n");
}

void OpenToOthers(const fs::path& journal) { fs::permissions(journal, fs::perms(0777)); }

const std::string kOpenJournal = "kav-cli: the journal folder {} may be written by others than its owner; it is not used";

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalEdges,
    ::testing::Values(
        // A run gives the reason --undo gives, not a failure to keep a file.
        JournalEdge{"RunWithAJournalOthersMayWrite", OpenToOthers, {"{}", "dog", "cow"}, 1, "", kOpenJournal},
        JournalEdge{"UndoWithAJournalOthersMayWrite", OpenToOthers, {"--undo=20200101-000000"}, 1, "",
                    kOpenJournal + ".\n"},
        JournalEdge{"MalformedRunId", [](const fs::path&) {}, {"--undo=nonsense"}, 2, "", "not 'nonsense'"},
        JournalEdge{"NoSuchMonth", [](const fs::path&) {}, {"--undo=20261318-000000"}, 2, "", "not '20261318-000000'"},
        // A folder named outside the documented form is no run, whatever it holds.
        JournalEdge{"RunFolderOfAnotherName",
                    [](const fs::path& j) {
                      for (const auto& e : fs::directory_iterator(j))
                        fs::rename(e.path(), j / (e.path().filename().string() + "-001"));
                    },
                    {"--runs"}, 0, "No runs kept.\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

#ifndef _WIN32  // SIGKILL, links, attributes
// Files of a run, each replaced by a longer text, so that its size tells
// whether an undo has given it back yet.
class UndoRepeats : public Undo {
 protected:
  static constexpr int kFiles = 600;
  const std::string text_ = std::string(4096, 'c');
  void SetUp() override {
    Undo::SetUp();
    for (int f = 0; f < kFiles; ++f) tree_.Write("d" + std::to_string(f % 4) + "/f" + std::to_string(f) + ".txt", text_);
    ASSERT_EQ(RunCli({"-R", tree_.Dir(), "c", "xx"}).exit_code, 0);
  }
  std::string Name(int f) const { return "d" + std::to_string(f % 4) + "/f" + std::to_string(f) + ".txt"; }
  int Back() const {
    int back = 0;
    for (int f = 0; f < kFiles; ++f) back += fs::file_size(tree_.Path(Name(f))) == text_.size();
    return back;
  }
  void ExpectAllBack() const {
    for (int f = 0; f < kFiles; ++f) EXPECT_EQ(tree_.Read(Name(f)), text_) << Name(f);
    EXPECT_EQ(tree_.Names().size(), std::size_t{kFiles + 4}) << "no temporary file left";
  }
  TempTree tree_;
};

// An undo cut off is simply made again: the files given back already count
// as restored, and the undo is a success.
TEST_F(UndoRepeats, AnUndoKilledMidwayIsMadeAgain) {
  InFolder here(tree_.Root());
  Child child({"--undo"});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!child.Exited() && Back() < 5 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(child.Pid(), SIGKILL);
  ASSERT_EQ(child.Wait().signal, SIGKILL) << "the undo ended before it could be killed";
  ASSERT_LT(Back(), kFiles);

  Outcome again = UndoIn(tree_);
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_NE(again.out.find(", " + std::to_string(kFiles) + " files restored\n"), std::string::npos) << again.out;
  ExpectAllBack();
}

// Undos of one run at once take turns, and each tells the truth: one gives
// every file back, the others find the run undone already.
TEST_F(UndoRepeats, UndosAtOnceTakeTurnsAndOneRestores) {
  InFolder here(tree_.Root());
  Child first({"--undo"});
  Child second({"--undo"});
  Child third({"--undo"});
  int restored = 0;
  for (Outcome undo : {first.Wait(), second.Wait(), third.Wait()}) {
    if (undo.exit_code == 0) {
      ++restored;
      EXPECT_NE(undo.out.find(", " + std::to_string(kFiles) + " files restored\n"), std::string::npos) << undo.out;
    } else {
      EXPECT_EQ(undo.exit_code, 1);
      EXPECT_NE(undo.err.find("undone already"), std::string::npos) << undo.err;
      EXPECT_EQ(undo.out.find("restored"), std::string::npos) << undo.out;
    }
  }
  EXPECT_EQ(restored, 1);
  ExpectAllBack();
}

// Kept by a copy (the file has a second name), the original still gets its
// access control list, user attributes and mode back; and an edit through
// the other name changes nothing of what undo gives back.
TEST_F(Undo, ThroughACopyKeepsTheAccessControlListAndAttributes) {
  TempTree tree;
  tree.Write("a.txt", "cat\n", fs::perms(0640));
  fs::create_hard_link(tree.Path("a.txt"), tree.Path("other-name"));
  const std::string a = tree.Path("a.txt");
  if (::setxattr(a.c_str(), "user.kav.note", "kept", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
  const std::string acl = "setfacl -m u:nobody:rwx,g::---,m::rwx '" + a + "' 2>/dev/null";
  if (std::system(acl.c_str()) != 0) GTEST_SKIP() << "setfacl is missing or refused";
  auto attribute = [&](const char* name) {
    char value[256];
    ssize_t n = ::getxattr(a.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(n));
  };
  const std::string acl_before = attribute("system.posix_acl_access");
  const fs::perms mode_before = ModeOf(a);

  ASSERT_EQ(RunCli({a, "cat", "dog"}).exit_code, 0);
  ASSERT_EQ(tree.Read("a.txt"), "dog\n");
  tree.Write("other-name", "cow\n", fs::perms(0640));
  Outcome undo = UndoIn(tree);
  EXPECT_EQ(undo.exit_code, 0) << undo.err;
  EXPECT_EQ(tree.Read("a.txt"), "cat\n");
  EXPECT_EQ(tree.Read("other-name"), "cow\n");
  EXPECT_EQ(attribute("system.posix_acl_access"), acl_before);
  EXPECT_EQ(attribute("user.kav.note"), "kept");
  EXPECT_EQ(ModeOf(a), mode_before);
}

// A damaged run is listed as such; its undo gives back what the intact
// records prove, says where the damage is, fails, and keeps the run.
TEST_F(Undo, ADamagedRunIsUndoneInPartAndKept) {
  TempTree tree;
  tree.Write("a.txt", "cat\n");
  tree.Write("b.txt", "cat\n");
  ASSERT_EQ(RunCli({tree.Dir(), "cat", "dog"}).exit_code, 0);
  std::string log_path;
  for (const auto& e : fs::recursive_directory_iterator(kState->Root()))
    if (e.path().filename() == "log") log_path = e.path().string();
  ASSERT_FALSE(log_path.empty());
  std::ifstream in(log_path, std::ios::binary);
  std::string log((std::istreambuf_iterator<char>(in)), {});
  in.close();
  // The last record that keeps a file: its path's last letter.
  const std::size_t last = std::max(log.rfind(tree.Path("a.txt")), log.rfind(tree.Path("b.txt")));
  log[log.find('\n', last) - 1] ^= 0x01;
  std::ofstream(log_path, std::ios::binary | std::ios::trunc) << log;

  Outcome runs = RunCli({"--runs"});
  EXPECT_NE(runs.out.find("  (damaged)\n"), std::string::npos) << runs.out;
  EXPECT_NE(runs.err.find("log line "), std::string::npos) << runs.err;
  Outcome undo = UndoIn(tree);
  EXPECT_EQ(undo.exit_code, 1);
  EXPECT_NE(undo.err.find("does not match its checksum"), std::string::npos) << undo.err;
  EXPECT_NE(undo.out.find("Undone in part: run "), std::string::npos) << undo.out;
  EXPECT_EQ((tree.Read("a.txt") == "cat\n") + (tree.Read("b.txt") == "cat\n"), 1);
  EXPECT_EQ(RunCli({"--runs"}).out.find("(undone)"), std::string::npos);
}
#endif

}  // namespace
}  // namespace kav::cli::testing
