// Runs kav-cli as a child process: with pipes (and no controlling
// terminal), or on a pseudo-terminal. Plus a scratch directory tree.
#pragma once

#ifdef _WIN32
#include <thread>

#include "platform/win32_path.h"
#include "platform/win32_windows.h"
#else
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kav::cli::testing {

namespace fs = std::filesystem;

struct Outcome {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out, err;

  // The last line of standard output.
  std::string LastLine() const {
    std::string s = out;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s.substr(s.rfind('\n') == std::string::npos ? 0 : s.rfind('\n') + 1);
  }
};

#ifdef _WIN32

// Quoted for CommandLineToArgvW: each argument comes back as it was.
inline std::wstring QuotedArgument(const std::string& arg) {
  const std::wstring wide = kav::WideFromUtf8(arg);
  if (!wide.empty() && wide.find_first_of(L" \t\n\v\"") == std::wstring::npos) return wide;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : wide) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double only before a quote, which gets one of its own.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L'"';
}

// A started child with pipes; `input` is written to its standard input,
// which is then closed. The child has no console, so its questions go to
// standard error and its answers come from `input`.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, const std::string& input = "") {
#ifdef KAV_CLI_ON_WINE
    // A cross build runs under Wine, whose drive Z: is the Unix root.
    const std::string program = std::string("Z:") + KAV_CLI_PATH;
#else
    const std::string program = KAV_CLI_PATH;
#endif
    std::wstring command = QuotedArgument(program);
    for (const std::string& a : args) command += L' ' + QuotedArgument(a);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in[2], out[2], err[2];
    for (HANDLE* p : {in, out, err}) {
      if (!::CreatePipe(&p[0], &p[1], &inherit, 0)) std::abort();
    }
    // The parent's ends stay with the parent.
    for (HANDLE h : {in[1], out[0], err[0]}) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in[0];
    start.hStdOutput = out[1];
    start.hStdError = err[1];
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(kav::WideFromUtf8(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW, nullptr, nullptr, &start, &info)) {
      std::abort();
    }
    ::CloseHandle(info.hThread);
    process_ = info.hProcess;
    for (HANDLE h : {in[0], out[1], err[1]}) ::CloseHandle(h);
    readers_[0] = std::thread(Drain, out[0], &outcome_.out);
    readers_[1] = std::thread(Drain, err[0], &outcome_.err);
    DWORD written;
    // Small inputs fit the pipe; a closed reader is no failure.
    if (!input.empty()) (void)::WriteFile(in[1], input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    ::CloseHandle(in[1]);
  }
  ~Child() {
    for (std::thread& t : readers_) {
      if (t.joinable()) t.join();
    }
    ::CloseHandle(process_);
  }

  Outcome Wait() {
    for (std::thread& t : readers_) t.join();
    ::WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    outcome_.exit_code = static_cast<int>(code);
    // The console's line ends, so that texts compare as on Linux.
    for (std::string* text : {&outcome_.out, &outcome_.err}) {
      std::string lf;
      for (std::size_t i = 0; i < text->size(); ++i) {
        if (!((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n')) lf += (*text)[i];
      }
      *text = std::move(lf);
    }
    return outcome_;
  }

 private:
  static void Drain(HANDLE pipe, std::string* sink) {
    char buffer[4096];
    DWORD n;
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink->append(buffer, n);
    ::CloseHandle(pipe);
  }

  HANDLE process_;
  std::thread readers_[2];
  Outcome outcome_;
};

inline Outcome RunCli(const std::vector<std::string>& args, const std::string& input = "") {
  return Child(args, input).Wait();
}

#else

inline std::vector<char*> Argv(const std::vector<std::string>& args,
                               const std::string* program_path = nullptr) {
  static std::string program = KAV_CLI_PATH;
  std::vector<char*> argv{program_path ? const_cast<char*>(program_path->c_str()) : program.data()};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

inline void Decode(int status, Outcome* o) {
  if (WIFEXITED(status)) o->exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) o->signal = WTERMSIG(status);
}

// Another user to run kav-cli as, and a copy of the program that user can
// reach.
struct RunAs {
  uid_t uid;
  gid_t gid;
  std::string program;
};

// A started child with pipes; `input` is written to its standard input,
// which is then closed. The child has no controlling terminal (setsid), so
// its questions go to standard error and its answers come from `input`.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& input = "",
        const RunAs* as = nullptr) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) std::abort();
    std::vector<char*> argv = Argv(args, as ? &as->program : nullptr);
    // Another user keeps the journal of its runs beside its copy of the
    // program, in a folder it owns.
    const std::string state = as ? (fs::path(as->program).parent_path() / "state").string() : "";
    pid_ = fork();
    if (pid_ == 0) {
      if (as && (setgroups(0, nullptr) != 0 || setgid(as->gid) != 0 || setuid(as->uid) != 0)) _exit(126);
      if (as) setenv("XDG_STATE_HOME", state.c_str(), 1);
      setsid();
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Small inputs fit the pipe; a closed reader is no failure.
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    }
    close(in[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
  }

  pid_t Pid() const { return pid_; }
  bool Exited() {
    if (done_) return true;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      done_ = true;
      Decode(status, &outcome_);
    }
    return done_;
  }

  Outcome Wait() {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    std::string* sinks[2] = {&outcome_.out, &outcome_.err};
    int open_count = 2;
    while (open_count > 0) {
      if (poll(fds, 2, -1) < 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
    if (!done_) {
      int status;
      waitpid(pid_, &status, 0);
      Decode(status, &outcome_);
      done_ = true;
    }
    return outcome_;
  }

 private:
  pid_t pid_;
  int out_fd_, err_fd_;
  bool done_ = false;
  Outcome outcome_;
};

inline Outcome RunCli(const std::vector<std::string>& args, const std::string& input = "",
                      const RunAs* as = nullptr) {
  return Child(args, input, as).Wait();
}

// kav-cli on a pseudo-terminal: standard input, output and error and
// /dev/tty are all the terminal.
class PtyChild {
 public:
  explicit PtyChild(const std::vector<std::string>& args) {
    std::vector<char*> argv = Argv(args);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~PtyChild() {
    if (master_ >= 0) close(master_);
  }

  // Reads until `text` has been seen (after what earlier calls consumed);
  // false when the child ended or 10 s passed first.
  bool ReadUntil(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen_.find(text, consumed_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
    consumed_ = seen_.find(text, consumed_) + text.size();
    return true;
  }

  void Write(const std::string& text) {
    if (write(master_, text.data(), text.size()) < 0) ADD_FAILURE() << "write to terminal";
  }

  // Reads everything until the child ends, then its exit code.
  int Finish() {
    for (;;) {
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;  // EIO once the child has gone
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
    int status;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& Seen() const { return seen_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_;
  int master_ = -1;
  std::string seen_;
  std::size_t consumed_ = 0;
};

#endif  // _WIN32

// The current folder, for the programs started meanwhile (plain --undo
// takes back a run made there).
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : was_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() {
    std::error_code ec;
    fs::current_path(was_, ec);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path was_;
};

// A scratch directory, removed with everything in it.
class TempTree {
 public:
#ifdef _WIN32
  TempTree() {
    for (unsigned n = ::GetCurrentProcessId();; n = n * 69069 + ::GetTickCount()) {
      root_ = fs::temp_directory_path() / ("kav-cli-test-" + std::to_string(n));
      if (fs::create_directory(root_)) break;
    }
  }
  ~TempTree() {
    std::error_code ec;
    // A read-only file is not removed on Windows.
    for (const auto& e : fs::recursive_directory_iterator(root_, ec))
      ::SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(root_, ec);
  }
#else
  TempTree() {
    std::string pattern = (fs::temp_directory_path() / "kav-cli-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
  }
  ~TempTree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
#endif
  const fs::path& Root() const { return root_; }
  std::string Dir() const { return root_.string(); }
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

  void Write(const std::string& relative, const std::string& bytes, fs::perms perms = fs::perms(0644)) {
    fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    fs::permissions(p, perms);
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every entry below the root, as relative paths.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root_))
      names.push_back(fs::relative(e.path(), root_).string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path root_;
};

}  // namespace kav::cli::testing
