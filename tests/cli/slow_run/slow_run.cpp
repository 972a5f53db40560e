// kav-cli's run as its main makes it, over an env that slows every rename
// of a user's file and says on descriptor 3 when one begins: for the tests
// of a second interrupt, which send their signals at those points.
// Usage: slow_run PATH plain|all-or-nothing  (replaces "cat" with "dog")
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "cli/all_or_nothing.h"
#include "cli/cli_window.h"
#include "cli/file_selection.h"
#include "cli/interrupt.h"
#include "cli/options.h"
#include "engine/commit/replace_file.h"
#include "engine/journal/run_journal.h"
#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "platform/forwarding_env.h"
#include "tests/cli/slow_run/slow_run.h"

namespace kav::cli::testing {
namespace {

// Makes one real replace run in which a temporary file's rename over its target first writes a
// phase byte to the pipe, then waits before it goes on to the default env. Run builds the window,
// the control and the stacked envs, starts the run, and for all-or-nothing switches the phase and
// rolls back through that same stack, so renames of both stages are slowed and told apart by their
// byte.
class SlowRenames : public ForwardingEnv {
 public:
  explicit SlowRenames(int pipe) : ForwardingEnv(Env::Default()), pipe_(pipe) {}
  std::atomic<char> phase{kCommitting};

  IoCode CreateTemporary(Directory& directory, std::string_view name,
                         std::unique_ptr<WritableFile>* file) override {
    IoCode code = ForwardingEnv::CreateTemporary(directory, name, file);
    // A temporary with another name stays unwrapped, so its rename neither says a phase nor waits.
    if (code == kIoOk && name == kTempFileName) *file = std::make_unique<Slow>(std::move(*file), *this);
    return code;
  }
  IoCode CreateNamelessTemporary(Directory& directory, std::string_view name,
                                 std::unique_ptr<WritableFile>* file) override {
    IoCode code = ForwardingEnv::CreateNamelessTemporary(directory, name, file);
    if (code == kIoOk) *file = std::make_unique<Slow>(std::move(*file), *this);
    return code;
  }

 private:
  class Slow : public ForwardingWritableFile {
   public:
    Slow(std::unique_ptr<WritableFile> base, SlowRenames& env) : ForwardingWritableFile(std::move(base)), env_(env) {}
    IoCode RenameOver(std::string_view target) override {
      // Said before the wait, so a reader of the byte has the whole delay in which to send a
      // signal before the real rename.
      env_.Say(env_.phase.load());
      // 40 sleeps of 5 ms make at least 200 ms; an interrupt is noted but does not shorten them.
      for (int i = 0; i < 40; ++i) {
        // The exchange comes only after an interrupt is seen, and lets a single rename say
        // kNoticed even if several wait at once.
        if (InterruptRequested() && !env_.noticed_.exchange(true)) env_.Say(kNoticed);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return ForwardingWritableFile::RenameOver(target);
    }

   private:
    SlowRenames& env_;
  };

  void Say(char c) { (void)!::write(pipe_, &c, 1); }

  int pipe_;
  std::atomic<bool> noticed_{false};
};

int Run(const std::string& root, bool all_or_nothing) {
  Options options;
  options.directory = root;
  options.recurse = true;
  options.verbosity = Verbosity::kQuiet;
  options.all_or_nothing = all_or_nothing;
  InstallInterruptHandlers();
  RunState state;
  state.AcceptFileTarget = true;
  state.PathsAsTyped = true;
  FileSelection selection(options.globs, false, false, options.directory);
  state.Selection = &selection;
  CliWindow window(state, options, ReadOnlyMode::kSkip, {"cat", "dog"}, false);
  SlowRenames slow(kPhasePipe);
  // Wraps slow, so it must be declared after it and destroyed before it.
  RemoveOnKillEnv env(&slow);
  RunControl control(state, window, env);
  window.Attach(&control);
  const std::string journal = JournalDirectory();
  control.SetJournalDirectory(journal);
  control.SetAllOrNothing(all_or_nothing);
  try {
    control.StartButtonClick();
  } catch (...) {
    // Stopped: what follows is what matters.
  }
  window.FinishRun();
  if (all_or_nothing) {
    // Set before the rollback starts, or its renames would say kCommitting.
    slow.phase = kRollingBack;
    (void)RollBackRun(env, journal, control.LastRunId(), false, window);
  }
  return 0;
}

}  // namespace
}  // namespace kav::cli::testing

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  // A second argument other than "all-or-nothing" runs as plain.
  return kav::cli::testing::Run(argv[1], std::string(argv[2]) == "all-or-nothing");
}
