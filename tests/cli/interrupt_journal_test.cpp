// A second interrupt ends the program at once, but never costs the undo:
// whatever kind of signal it is, and whether it lands while files are being
// committed or while an all-or-nothing run puts them back, the run's journal
// stays whole and --undo gives every file back, byte for byte and with its
// mode.
//
// The run is kav-cli's own (tests/cli/slow_run), over an env that slows
// every rename of a user's file and says on a pipe when one begins, so that
// each signal lands at a known point.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "tests/cli/cli_process.h"
#include "tests/cli/scratch_state.h"
#include "tests/cli/slow_run/slow_run.h"

namespace kav::cli::testing {
namespace {

enum class Second { kDuringCommits, kDuringRollback };

struct SignalCase {
  int signal;
  bool all_or_nothing;
  Second second;
};

class SecondInterrupt : public ::testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override { ASSERT_EQ(RunCli({"--forget"}).exit_code, 0); }
};

// Reads the pipe until `wanted` comes; false at its end or after 30 s.
bool ReadUntil(int pipe, char wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    char c;
    if (::read(pipe, &c, 1) != 1) return false;
    if (c == wanted) return true;
  }
  return false;
}

TEST_P(SecondInterrupt, LeavesTheJournalWholeAndUndoGivesEveryFileBack) {
  const SignalCase& c = GetParam();
  TempTree tree;
  std::map<std::string, std::pair<std::string, fs::perms>> before;
  const fs::perms modes[] = {fs::perms(0644), fs::perms(0600), fs::perms(0640), fs::perms(0604)};
  for (int f = 0; f < 40; ++f) {
    const std::string name = "d" + std::to_string(f % 4) + "/f" + std::to_string(f) + ".txt";
    const std::string bytes = "a cat " + std::to_string(f) + "\r\ncat\n";
    tree.Write(name, bytes, modes[f % 4]);
    before[name] = {bytes, modes[f % 4]};
  }

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string root = tree.Dir();
  const char* mode = c.all_or_nothing ? "all-or-nothing" : "plain";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(fds[1], kPhasePipe);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(KAV_SLOW_RUN_PATH, KAV_SLOW_RUN_PATH, root.c_str(), mode, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // A few files replaced (with commits in four folders at once, the sixth
  // rename begins after two ended), then the first signal, in the middle of
  // a commit.
  bool on_time = true;
  for (int renames = 0; renames < 6 && on_time; ++renames) on_time = ReadUntil(fds[0], kCommitting);
  if (on_time) ::kill(pid, c.signal);
  // Seen by the run (two alike could merge into one), then the second.
  on_time = on_time && ReadUntil(fds[0], kNoticed);
  if (on_time && c.second == Second::kDuringRollback) on_time = ReadUntil(fds[0], kRollingBack);
  if (on_time) ::kill(pid, c.signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fds[0]);
  ASSERT_TRUE(on_time) << "the run did not reach the point of the second signal";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;

  std::vector<fs::path> runs;
  for (const auto& e : fs::directory_iterator(fs::path(kState->Root()) / "kav")) runs.push_back(e.path());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(fs::exists(runs[0] / "log"));
  int changed = 0;
  for (const auto& [name, was] : before) changed += tree.Read(name) != was.first;
  EXPECT_GT(changed, 0) << "the second signal came after every file was back";

  Outcome undo = RunCli({"--undo=" + runs[0].filename().string()});
  EXPECT_EQ(undo.exit_code, 0) << undo.out << undo.err;
  for (const auto& [name, was] : before) {
    EXPECT_EQ(tree.Read(name), was.first) << name;
    EXPECT_EQ(fs::status(tree.Path(name)).permissions(), was.second) << name;
  }
  for (const auto& e : fs::recursive_directory_iterator(tree.Root()))
    EXPECT_EQ(e.path().filename().string().find("_KAVTMP_"), std::string::npos) << e.path();
}

std::vector<SignalCase> SignalCases() {
  std::vector<SignalCase> cases;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    cases.push_back({signal, false, Second::kDuringCommits});
    cases.push_back({signal, true, Second::kDuringCommits});
    cases.push_back({signal, true, Second::kDuringRollback});
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<SignalCase>& info) {
  const SignalCase& c = info.param;
  const char* signal = c.signal == SIGINT ? "SIGINT" : c.signal == SIGTERM ? "SIGTERM" : "SIGHUP";
  return std::string(signal) + (c.all_or_nothing ? "_AllOrNothing" : "_Plain") +
         (c.second == Second::kDuringCommits ? "_DuringCommits" : "_DuringRollback");
}

// A plain run has no rollback: its second signal lands among the commits.
INSTANTIATE_TEST_SUITE_P(Signals, SecondInterrupt, ::testing::ValuesIn(SignalCases()), CaseName);

}  // namespace
}  // namespace kav::cli::testing
