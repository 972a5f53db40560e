// The terminal on Windows: the console (CONIN$, CONOUT$) for questions,
// even when the standard streams are redirected.
#include "platform/win32_windows.h"

#include <fcntl.h>
#include <io.h>

#include "cli/cli_window.h"
#include "cli/interrupt.h"
#include "cli/terminal.h"

namespace kav::cli {

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

int OpenConsole(const wchar_t* name, DWORD access, int flags) {
  HANDLE h = ::CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) ::CloseHandle(h);
  return fd;
}

}  // namespace

// _isatty also holds for the NUL device; a console has a console mode.
bool IsTerminal(int fd) {
  DWORD mode = 0;
  return ::GetConsoleMode(HandleOf(fd), &mode) != 0;
}

std::size_t TerminalColumns(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(HandleOf(fd), &info)) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

// tty_fd_ is the console's output; in_fd_ its input when it is open.
Prompter::~Prompter() {
  if (tty_fd_ < 0) return;
  ::_close(tty_fd_);
  ::_close(in_fd_);
}

void Prompter::Open() {
  if (opened_) return;
  opened_ = true;
  const int out = OpenConsole(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, _O_WRONLY);
  if (out < 0) return;
  const int in = OpenConsole(L"CONIN$", GENERIC_READ | GENERIC_WRITE, _O_RDONLY);
  if (in < 0) {
    ::_close(out);
    return;
  }
  tty_fd_ = out_fd_ = out;
  in_fd_ = in;
}

bool Prompter::OnTerminal() {
  Open();
  return IsTerminal(out_fd_);
}

bool Prompter::AnswersFromStandardInput() {
  Open();
  return tty_fd_ < 0;
}

bool Prompter::ReadLine(std::string* line) {
  line->clear();
  HANDLE in = HandleOf(in_fd_);
  DWORD mode = 0;
  const bool console = ::GetConsoleMode(in, &mode) != 0;
  for (;;) {
    if (InterruptRequested()) return false;
    // Ctrl-C comes on a thread of its own: the wait looks for it now and then.
    if (console && ::WaitForSingleObject(in, 100) == WAIT_TIMEOUT) continue;
    char c;
    DWORD n = 0;
    // One byte: what follows the answer stays unread.
    if (!::ReadFile(in, &c, 1, &n, nullptr)) {
      if (::GetLastError() == ERROR_OPERATION_ABORTED) continue;  // Ctrl-C during the read
      return !line->empty();
    }
    if (n == 0) {
      if (console && !InterruptRequested()) continue;
      return !line->empty();
    }
    if (c == '\n') return true;
    if (c != '\r') line->push_back(c);
  }
}

}  // namespace kav::cli
