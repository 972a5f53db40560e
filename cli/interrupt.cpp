#include "cli/interrupt.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "engine/commit/replace_file.h"

namespace kav::cli {

namespace {

volatile sig_atomic_t g_interrupted = 0;
std::atomic<bool> g_dying{false};

// Paths of temporary files, in slots the signal handler reads without a
// lock. A slot's word is its state plus a count of its changes; the handler
// takes a copy of a path and uses it only if the word stayed the same
// meanwhile. Threads change slots under g_slots_mutex.
// More than the files that can be open for writing or taking their name.
constexpr int kSlots = 64;
constexpr std::size_t kPathCapacity = 4096 + 32;

constexpr unsigned kFree = 0;
constexpr unsigned kClaimed = 1;   // its path is being written
constexpr unsigned kCreating = 2;  // the file may be coming into being
constexpr unsigned kCreated = 3;   // the file may exist
constexpr unsigned kStateBits = 3;

struct Slot {
  std::atomic<unsigned> word{kFree};
  char path[kPathCapacity];
};
Slot g_slots[kSlots];
std::mutex g_slots_mutex;

static_assert(std::atomic<unsigned>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

unsigned StateOf(unsigned word) { return word & kStateBits; }

void SetState(Slot& slot, unsigned state) {
  unsigned word = slot.word.load();
  slot.word.store((word & ~kStateBits) + kStateBits + 1 + state);
}

Slot* Note(const std::string& path) {
  if (path.size() >= kPathCapacity) return nullptr;
  std::lock_guard<std::mutex> lock(g_slots_mutex);
  for (Slot& slot : g_slots) {
    if (StateOf(slot.word.load()) != kFree) continue;
    SetState(slot, kClaimed);
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    SetState(slot, kCreating);
    return &slot;
  }
  return nullptr;
}

void Settle(Slot* slot, bool created) {
  if (slot == nullptr) return;
  std::lock_guard<std::mutex> lock(g_slots_mutex);
  SetState(*slot, created ? kCreated : kFree);
}

void Forget(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_slots_mutex);
  for (Slot& slot : g_slots) {
    if (StateOf(slot.word.load()) == kCreated && path == slot.path) {
      SetState(slot, kFree);
      return;
    }
  }
}

void OnInterrupt(int sig) {
  if (!g_interrupted) {
    g_interrupted = 1;
    return;
  }
  // No temporary file is created from here on; one that is coming into
  // being is waited for a moment (the thread making it may be this one).
  g_dying.store(true);
  for (Slot& slot : g_slots) {
    for (int i = 0; i < 200 && StateOf(slot.word.load()) == kCreating; ++i) {
      struct timespec pause = {0, 1000000};
      nanosleep(&pause, nullptr);
    }
    unsigned before = slot.word.load();
    if (StateOf(before) != kCreated && StateOf(before) != kCreating) continue;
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

namespace {

// Forgets its path once it is renamed or removed. A nameless file has the
// temporary name only while it is renamed: it is noted from just before.
class NotedFile final : public ForwardingWritableFile {
 public:
  NotedFile(std::unique_ptr<WritableFile> base, std::string path, bool nameless = false)
      : ForwardingWritableFile(std::move(base)), path_(std::move(path)), nameless_(nameless) {}

  IoCode RenameOver(std::string_view target) override {
    Slot* slot = nameless_ ? Note(path_) : nullptr;
    if (nameless_ && g_dying.load()) {
      Settle(slot, false);
      return IoCodeFromErrno(EINTR);
    }
    IoCode code = ForwardingWritableFile::RenameOver(target);
    if (!nameless_) {
      if (code == kIoOk) Forget(path_);
    } else if (code == kIoOk) {
      Settle(slot, false);
    } else {
      // A failed rename may leave the name, which Remove takes away. Other
      // nameless files of the directory have the same path: this one keeps
      // its own slot.
      Settle(slot, true);
      held_ = slot;
    }
    return code;
  }
  IoCode Remove() override {
    IoCode code = ForwardingWritableFile::Remove();
    if (!nameless_) {
      Forget(path_);
    } else if (held_ != nullptr) {
      Settle(std::exchange(held_, nullptr), false);
    }
    return code;
  }

 private:
  std::string path_;
  bool nameless_;
  Slot* held_ = nullptr;  // a nameless file's slot after a failed rename
};

}  // namespace

IoCode RemoveOnKillEnv::CreateNamelessTemporary(Directory& directory, std::string_view name,
                                                std::unique_ptr<WritableFile>* file) {
  if (name != kTempFileName) return ForwardingEnv::CreateNamelessTemporary(directory, name, file);
  std::unique_ptr<WritableFile> base;
  IoCode code = ForwardingEnv::CreateNamelessTemporary(directory, name, &base);
  if (code == kIoOk) file->reset(new NotedFile(std::move(base), JoinPath(directory.Path(), name), true));
  return code;
}

IoCode RemoveOnKillEnv::CreateTemporary(Directory& directory, std::string_view name,
                                        std::unique_ptr<WritableFile>* file) {
  // Only a text that was to take a user's file's name goes. The journal's
  // own files (its log, its locks, its kept originals) are what undo needs
  // after an interrupt, however many follow.
  if (name != kTempFileName) return ForwardingEnv::CreateTemporary(directory, name, file);
  std::string path = directory.Path();
  if (!path.ends_with('/')) path += '/';
  path += name;
  Slot* slot = Note(path);
  if (g_dying.load()) {
    // The program is ending; the file would outlive it.
    Settle(slot, false);
    file->reset();
    return IoCodeFromErrno(EINTR);
  }
  std::unique_ptr<WritableFile> base;
  IoCode code = ForwardingEnv::CreateTemporary(directory, name, &base);
  Settle(slot, code == kIoOk);
  if (code == kIoOk) file->reset(new NotedFile(std::move(base), std::move(path)));
  return code;
}

}  // namespace kav::cli
