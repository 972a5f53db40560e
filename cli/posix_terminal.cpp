// The terminal on POSIX systems: the controlling terminal for questions,
// waits in poll(), which a signal always interrupts.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/cli_window.h"
#include "cli/interrupt.h"
#include "cli/terminal.h"

namespace kav::cli {

bool IsTerminal(int fd) { return isatty(fd) != 0; }

std::size_t TerminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
}

Prompter::~Prompter() {
  if (tty_fd_ >= 0) close(tty_fd_);
}

void Prompter::Open() {
  if (opened_) return;
  opened_ = true;
  tty_fd_ = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty_fd_ >= 0) in_fd_ = out_fd_ = tty_fd_;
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
  for (;;) {
    if (InterruptRequested()) return false;
    pollfd p{in_fd_, POLLIN, 0};
    int ready = poll(&p, 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    char c;
    ssize_t n = read(in_fd_, &c, 1);  // one byte: what follows the answer stays unread
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    if (n == 0) return !line->empty();
    if (c == '\n') return true;
    line->push_back(c);
  }
}

}  // namespace kav::cli
