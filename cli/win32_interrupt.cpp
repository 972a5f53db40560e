// Ctrl-C and its kin on Windows, through the console's control handler,
// which the system calls on a thread of its own. The first event asks the
// run to stop; a second one ends the program at once. A temporary file then
// left behind cannot be removed by name while this process holds it (it is
// shared for reading only); the next run in its directory replaces it.
#include "platform/win32_windows.h"

#include <atomic>

#include "cli/interrupt.h"

namespace kav::cli {

namespace {

std::atomic<bool> g_interrupted{false};

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (!g_interrupted.exchange(true)) return TRUE;
      return FALSE;  // the default handler ends the process
    default:
      return FALSE;
  }
}

}  // namespace

void InstallInterruptHandlers() { ::SetConsoleCtrlHandler(OnControl, TRUE); }

bool InterruptRequested() { return g_interrupted.load(); }

IoCode RemoveOnKillEnv::CreateTemporary(Directory& directory, std::string_view name,
                                        std::unique_ptr<WritableFile>* file) {
  return ForwardingEnv::CreateTemporary(directory, name, file);
}

IoCode RemoveOnKillEnv::CreateNamelessTemporary(Directory& directory, std::string_view name,
                                                std::unique_ptr<WritableFile>* file) {
  return ForwardingEnv::CreateNamelessTemporary(directory, name, file);
}

}  // namespace kav::cli
