// kav-cli --all-or-nothing over real trees: a run that fails part way or is
// stopped puts back every file it replaced, says so and exits with its own
// status; a run that succeeds is as without the option; a run killed
// before it could put its files back is named at the next start and undone
// only when asked.
#include <signal.h>
#include <sys/mount.h>

#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "tests/cli/cli_process.h"
#include "tests/cli/run_as.h"
#include "tests/cli/scratch_state.h"

namespace kav::cli::testing {
namespace {

using Args = std::vector<std::string>;

class AllOrNothing : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunCli({"--forget"}).exit_code, 0); }
};

// A tree and what its files held before the run.
struct Tree {
  TempTree tree;
  std::string root;  // the run's PATH
  std::map<std::string, std::string> before;
  const RunAs* as = nullptr;
  std::function<void()> undo;

  Tree() : root(tree.Dir()) { fs::permissions(root, fs::perms(0777)); }
  ~Tree() {
    if (undo) undo();
  }
  std::string Path(const std::string& file) const { return root + "/" + file; }
  // Open to the user the run may be made as.
  void Put(const std::string& file, const std::string& bytes, fs::perms perms = fs::perms(0666)) {
    const fs::path path = Path(file);
    fs::create_directories(path.parent_path());
    fs::permissions(path.parent_path(), fs::perms(0777));
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, perms);
    before[file] = bytes;
  }
  std::string Read(const std::string& file) const {
    std::ifstream in(Path(file), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int Changed() const {
    int changed = 0;
    for (const auto& [file, bytes] : before) changed += Read(file) != bytes;
    return changed;
  }
  // Every file as it was; with `no_leftover`, and no temporary file left.
  void ExpectAsBefore(bool no_leftover = true) const {
    for (const auto& [file, bytes] : before) EXPECT_TRUE(Read(file) == bytes) << file << " is not as it was";
    if (!no_leftover) return;
    for (const auto& e : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied))
      EXPECT_EQ(e.path().filename().string().find("_KAVTMP_"), std::string::npos) << e.path();
  }
};

std::string PutBack(int n) { return "Rolled back: " + std::to_string(n) + (n == 1 ? " file" : " files") + " put back"; }

// The files a run's -v lines call committed.
int Committed(const std::string& out) {
  int n = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) n += line.ends_with(", committed");
  return n;
}

struct FailureCase {
  const char* name;
  // Builds the tree; the reason to skip, or "" when it is ready.
  std::function<std::string(Tree&)> arrange;
  Args options;  // besides -v -R --all-or-nothing
  Args pairs;
  int exit_code;
};

// A small file system filled up part way: each file grows from one page to
// six, and a file put back needs one page again, which the failed commit
// leaves free.
std::string DiskFull(Tree& t) {
  const std::string mount_point = t.tree.Path("fs");
  fs::create_directories(mount_point);
  if (mount("kav-test", mount_point.c_str(), "tmpfs", 0, "size=200k,mode=0777") != 0)
    return "mounting is not permitted here";
  t.undo = [mount_point] { umount2(mount_point.c_str(), MNT_DETACH); };
  t.root = mount_point;
  for (int f = 0; f < 20; ++f) t.Put("f" + std::to_string(f) + ".txt", std::string(1000, 'c') + "\n");
  return "";
}

// A subdirectory its user may not list: the run goes on past it, but does
// not end whole.
std::string UnlistableDirectory(Tree& t) {
  t.as = Nobody();
  if (geteuid() == 0 && !t.as) return "no unprivileged user to run as";
  t.Put("a.txt", "a cat\n");
  t.Put("b.txt", "cat\r\ncat\r\n");
  t.Put("z/locked/c.txt", "cat\n");
  fs::permissions(t.Path("z/locked"), fs::perms::none);
  t.undo = [path = t.Path("z/locked")] { fs::permissions(path, fs::perms(0777)); };
  return "";
}

// A folder's subfolders are walked before its files: the file at the top
// comes last.
std::string ReadOnlyFile(Tree& t) {
  t.Put("sub/a.txt", "a cat\n");
  t.Put("sub/b.txt", "cat cat");
  t.Put("sub/deeper/c.txt", "cat\n");
  t.Put("read-only.txt", "cat\n", fs::perms(0444));
  return "";
}

// Not even the superuser may rename over an immutable file.
std::string ImmutableFile(Tree& t) {
  for (int i = 0; i < 6; ++i) t.Put("sub/f" + std::to_string(i) + ".txt", "cat " + std::to_string(i) + "\n");
  t.Put("stuck.txt", "cat\n");
  const std::string stuck = t.Path("stuck.txt");
  if (std::system(("chattr +i '" + stuck + "' 2>/dev/null").c_str()) != 0) return "no immutable files here";
  t.undo = [stuck] { (void)!std::system(("chattr -i '" + stuck + "'").c_str()); };
  return "";
}

class AllOrNothingFailure : public AllOrNothing, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AllOrNothingFailure, PutsBackEveryFileTheRunReplaced) {
  const FailureCase& c = GetParam();
  Tree t;
  if (std::string skip = c.arrange(t); !skip.empty()) GTEST_SKIP() << skip;
  Args args = {"-v", "-R", "--all-or-nothing"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(t.root);
  args.insert(args.end(), c.pairs.begin(), c.pairs.end());
  Outcome o = RunCli(args, "", t.as);

  EXPECT_EQ(o.exit_code, c.exit_code) << o.err;
  const int committed = Committed(o.out);
  EXPECT_GE(committed, 1) << "the run replaced nothing before it ended: " << o.out;
  EXPECT_EQ(o.LastLine(), PutBack(committed)) << o.out;
  t.ExpectAsBefore();
}

INSTANTIATE_TEST_SUITE_P(
    Setups, AllOrNothingFailure,
    ::testing::Values(FailureCase{"DiskFull", DiskFull, {}, {"c", std::string(20, 'd')}, 1},
                      FailureCase{"UnlistableDirectory", UnlistableDirectory, {}, {"cat", "dog"}, 1},
                      FailureCase{"ReadOnlyFileAnsweredAbort", ReadOnlyFile, {"--read-only=abort"}, {"cat", "dog"}, 3},
                      FailureCase{"ImmutableFile", ImmutableFile, {}, {"cat", "dog"}, 1}),
    [](const auto& info) { return info.param.name; });

// A file changed by another program while its question was open: its
// commit fails, the files done before it are put back, and the change
// stands.
TEST_F(AllOrNothing, AFileChangedUnderTheRunStopsItAndTheRestIsPutBack) {
  Tree t;
  t.Put("a.txt", "a cat\n");
  t.Put("b.txt", "b cat\n");
  PtyChild pty({"-Q", "--all-or-nothing", t.root, "cat", "dog"});
  ASSERT_TRUE(pty.ReadUntil("Replace?")) << pty.Seen();
  const std::string second = pty.Seen().find(t.Path("a.txt")) != std::string::npos ? "b.txt" : "a.txt";
  const std::string first = second == "a.txt" ? "b.txt" : "a.txt";
  pty.Write("y\n");
  ASSERT_TRUE(pty.ReadUntil("Replace?")) << pty.Seen();
  std::ofstream(t.Path(second), std::ios::binary | std::ios::trunc) << "edited meanwhile\n";
  pty.Write("y\n");
  EXPECT_EQ(pty.Finish(), 1) << pty.Seen();

  EXPECT_NE(pty.Seen().find("File changed during the run"), std::string::npos) << pty.Seen();
  EXPECT_NE(pty.Seen().find(PutBack(1)), std::string::npos) << pty.Seen();
  EXPECT_EQ(t.Read(first), t.before.at(first));
  EXPECT_EQ(t.Read(second), "edited meanwhile\n");
}

// A file the run replaced, then edited by another program before the run
// was stopped: it is left as it is and named, and the exit status says
// that not every file is back.
TEST_F(AllOrNothing, AFileEditedBeforeTheRollbackIsLeftAsItIsAndNamed) {
  Tree t;
  t.Put("a.txt", "a cat\n");
  t.Put("b.txt", "b cat\n");
  PtyChild pty({"-Q", "--all-or-nothing", t.root, "cat", "dog"});
  ASSERT_TRUE(pty.ReadUntil("Replace?")) << pty.Seen();
  const std::string first = pty.Seen().find(t.Path("a.txt")) != std::string::npos ? "a.txt" : "b.txt";
  pty.Write("y\n");
  ASSERT_TRUE(pty.ReadUntil("Replace?")) << pty.Seen();
  // Its commit goes on in the background: edited once it is done.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (t.Read(first) == t.before.at(first) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(t.Read(first), first.substr(0, 1) + " dog\n");
  std::ofstream(t.Path(first), std::ios::binary | std::ios::trunc) << "edited meanwhile\n";
  pty.Write("q\n");
  EXPECT_EQ(pty.Finish(), 4) << pty.Seen();

  EXPECT_NE(pty.Seen().find("kav-cli: " + t.Path(first) + ": changed since the run; left as it is."),
            std::string::npos)
      << pty.Seen();
  EXPECT_NE(pty.Seen().find(PutBack(0)), std::string::npos) << pty.Seen();
  EXPECT_EQ(t.Read(first), "edited meanwhile\n");
  EXPECT_EQ(RunCli({"--runs"}).err, "") << "the run came to its end";
}

// The journal's lines naming a file made, each written just before its
// rename: with at most four commits under way, five mean at least one
// file replaced.
std::size_t MadeInJournal() {
  std::size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(kState->Root()))
    if (e.path().filename() == "log") {
      std::ifstream in(e.path(), std::ios::binary);
      const std::string log((std::istreambuf_iterator<char>(in)), {});
      for (std::size_t at = log.find(" M "); at != std::string::npos; at = log.find(" M ", at + 1)) ++n;
    }
  return n;
}

// Enough files that the run is still going when a few are replaced.
void PutManyFiles(Tree& t, int files) {
  for (int f = 0; f < files; ++f)
    t.Put("d" + std::to_string(f % 10) + "/f" + std::to_string(f) + ".txt", "cat " + std::to_string(f) + "\n");
}

// Started with `args`; once a few files are replaced, `end` is done to it.
Outcome EndPartWay(const Args& args, const std::function<void(pid_t)>& end) {
  Child child(args);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!child.Exited() && MadeInJournal() < 5 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  end(child.Pid());
  return child.Wait();
}

class AllOrNothingSignal : public AllOrNothing, public ::testing::WithParamInterface<int> {};

TEST_P(AllOrNothingSignal, PutsBackEveryFileTheRunReplaced) {
  Tree t;
  PutManyFiles(t, 3000);
  Outcome o = EndPartWay({"-R", "--all-or-nothing", t.root, "cat", "dog"}, [](pid_t pid) { kill(pid, GetParam()); });
  EXPECT_EQ(o.exit_code, 3) << o.err;
  ASSERT_TRUE(o.LastLine().starts_with("Rolled back: ")) << o.out;
  EXPECT_NE(o.LastLine(), PutBack(0)) << "stopped before it replaced anything";
  EXPECT_TRUE(o.out.starts_with("Stopped: ")) << o.out;
  t.ExpectAsBefore();
}

INSTANTIATE_TEST_SUITE_P(Signals, AllOrNothingSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

// Killed before it could put anything back: the files stay as the run left
// them until asked; every start names the run and how to take it back, and
// that undo gives every file back.
TEST_F(AllOrNothing, ARunKilledIsNamedAtTheNextStartAndUndoneOnlyWhenAsked) {
  Tree t;
  PutManyFiles(t, 600);
  Outcome killed = EndPartWay({"-R", "--all-or-nothing", t.root, "cat", "dog"}, [](pid_t pid) { kill(pid, SIGKILL); });
  ASSERT_EQ(killed.signal, SIGKILL) << "the run ended before it could be killed";
  const int changed = t.Changed();
  ASSERT_GT(changed, 0);

  Outcome runs = RunCli({"--runs"});
  const std::string id = runs.out.substr(0, runs.out.find(' '));
  EXPECT_TRUE(runs.out.ends_with("  (all-or-nothing, unfinished)\n")) << runs.out;
  EXPECT_NE(runs.err.find("kav-cli: run " + id + " (--all-or-nothing, in " + t.root + ") did not finish"),
            std::string::npos)
      << runs.err;
  EXPECT_NE(runs.err.find("'kav-cli --undo=" + id + "'"), std::string::npos) << runs.err;
  EXPECT_EQ(t.Changed(), changed) << "nothing is undone unasked";

  InFolder here(t.root);
  Outcome undo = RunCli({"--undo"});
  EXPECT_EQ(undo.exit_code, 0) << undo.err;
  t.ExpectAsBefore(/*no_leftover=*/false);  // a killed run's temporary files are the next run's to replace
  EXPECT_EQ(RunCli({"--runs"}).err, "");
}

// A run that succeeds says and does what it says without the option, and
// leaves nothing to be named at the next start.
TEST_F(AllOrNothing, ARunThatSucceedsIsAsWithoutTheOption) {
  Tree plain, whole;
  for (Tree* t : {&plain, &whole}) {
    t->Put("a.txt", "a cat\n");
    t->Put("sub/b.txt", "cat\r\ncat");
  }
  Outcome without = RunCli({"-v", "-R", plain.root, "cat", "dog"});
  Outcome with = RunCli({"-v", "-R", "--all-or-nothing", whole.root, "cat", "dog"});
  EXPECT_EQ(with.exit_code, 0) << with.err;
  EXPECT_EQ(with.err, "");
  std::string out = without.out;
  for (std::size_t at = out.find(plain.root); at != std::string::npos; at = out.find(plain.root, at + 1))
    out.replace(at, plain.root.size(), whole.root);
  EXPECT_EQ(with.out, out);
  for (const auto& [file, bytes] : whole.before) EXPECT_EQ(whole.Read(file), plain.Read(file)) << file;
  EXPECT_EQ(RunCli({"--runs"}).err, "");
}

// It needs the journal; simulating, it has nothing to put back.
TEST_F(AllOrNothing, IsRefusedWithoutTheJournalAndChangesNothingSimulating) {
  Tree t;
  t.Put("a.txt", "a cat\n");
  Outcome refused = RunCli({"--all-or-nothing", "--no-undo", t.root, "cat", "dog"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("--all-or-nothing"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "");
  Outcome simulated = RunCli({"--all-or-nothing", "-n", t.root, "cat", "dog"});
  EXPECT_EQ(simulated.exit_code, 0) << simulated.err;
  EXPECT_EQ(simulated.out, "Done: found 1, would replace 1 in 1 file\n");
  t.ExpectAsBefore();
}

}  // namespace
}  // namespace kav::cli::testing
