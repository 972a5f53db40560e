#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kav::cli {

namespace {

volatile sig_atomic_t g_interrupted = 0;

// Two buffers, so that the handler always reads a whole path: the program
// fills the idle one and then switches g_active_path in one store.
constexpr std::size_t kPathCapacity = 4096 + 32;
char g_paths[2][kPathCapacity];
volatile sig_atomic_t g_active_path = -1;

void OnInterrupt(int sig) {
  if (!g_interrupted) {
    g_interrupted = 1;
    return;
  }
  int active = g_active_path;
  if (active >= 0) unlink(g_paths[active]);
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

void SetPathToRemoveOnKill(std::string_view path) {
  if (path.empty() || path.size() >= kPathCapacity) {
    g_active_path = -1;
    return;
  }
  int idle = g_active_path == 0 ? 1 : 0;
  std::memcpy(g_paths[idle], path.data(), path.size());
  g_paths[idle][path.size()] = '\0';
  g_active_path = idle;
}

}  // namespace kav::cli
