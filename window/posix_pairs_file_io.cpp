#include "window/pairs_file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "engine/errors.h"

namespace kav::window {

namespace {

// Closes the descriptor however the function that holds it is left.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

bool IsRegularFile(const std::string& name) {
  struct stat info;
  return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void WritePairsFile(const std::string& name, std::string_view bytes) {
  WriteFileInPieces(name, [bytes]() mutable { return std::exchange(bytes, std::string_view()); });
}

void WriteFileInPieces(const std::string& name, const std::function<std::string_view()>& next) {
  Descriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) throw EFCreateError(name);
  for (std::string_view bytes = next(); !bytes.empty(); bytes = next()) {
    while (!bytes.empty()) {
      ssize_t put = ::write(file.get(), bytes.data(), bytes.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        throw EWriteError();
      }
      if (put == 0) throw EWriteError();
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
  }
  // A delayed write failure (a full disk on a network file system) shows at close.
  if (::close(file.release()) != 0) throw EWriteError();
}

}  // namespace kav::window
