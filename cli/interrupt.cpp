#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace kav::cli {

namespace {

volatile sig_atomic_t g_interrupted = 0;

// Paths of temporary files, in slots the signal handler can read: a slot's
// word counts its changes (odd while its path is being written) and says
// whether it holds a path. The handler takes a copy of the path and uses it
// only when the word did not change meanwhile.
constexpr int kSlots = 16;  // more than the files that can be open for writing
constexpr std::size_t kPathCapacity = 4096 + 32;

struct Slot {
  std::atomic<unsigned> word{0};  // bit 0: being written; bit 1: holds a path
  char path[kPathCapacity];
};
Slot g_slots[kSlots];

static_assert(std::atomic<unsigned>::is_always_lock_free);

constexpr unsigned kWriting = 1;
constexpr unsigned kHolding = 2;
constexpr unsigned kStep = 4;  // the change count starts above the flags

void Note(const std::string& path) {
  if (path.size() >= kPathCapacity) return;
  for (Slot& slot : g_slots) {
    unsigned word = slot.word.load();
    if ((word & (kWriting | kHolding)) != 0) continue;
    if (!slot.word.compare_exchange_strong(word, word + kStep + kWriting)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.word.store(word + 2 * kStep + kHolding);
    return;
  }
}

void Forget(const std::string& path) {
  for (Slot& slot : g_slots) {
    unsigned word = slot.word.load();
    // A path is forgotten by one thread at a time, so the slot holds still.
    if ((word & kHolding) == 0 || path != slot.path) continue;
    slot.word.store(word + kStep - kHolding);
    return;
  }
}

void OnInterrupt(int sig) {
  if (!g_interrupted) {
    g_interrupted = 1;
    return;
  }
  for (Slot& slot : g_slots) {
    unsigned before = slot.word.load();
    if ((before & kHolding) == 0) continue;
    char path[kPathCapacity];
    std::memcpy(path, slot.path, kPathCapacity);
    path[kPathCapacity - 1] = '\0';
    if (slot.word.load() == before) unlink(path);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep the file operations of the engine undisturbed; the
  // prompts wait in poll(), which a signal always interrupts.
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool InterruptRequested() { return g_interrupted != 0; }

IoCode RemoveOnKillEnv::CreateFresh(const std::string& path, std::unique_ptr<WritableFile>* file) {
  Note(path);
  IoCode code = ForwardingEnv::CreateFresh(path, file);
  if (code != kIoOk) Forget(path);
  return code;
}

IoCode RemoveOnKillEnv::RenameOver(const std::string& from, const std::string& to) {
  IoCode code = ForwardingEnv::RenameOver(from, to);
  if (code == kIoOk) Forget(from);
  return code;
}

IoCode RemoveOnKillEnv::Remove(const std::string& path) {
  IoCode code = ForwardingEnv::Remove(path);
  Forget(path);
  return code;
}

}  // namespace kav::cli
