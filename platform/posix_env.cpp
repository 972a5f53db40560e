// Env::Default(): the POSIX file system. Every call that can be interrupted
// is retried on EINTR; errno becomes a code only through IoCodeFromErrno.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/env.h"
#include "platform/posix_listing.h"

namespace kav {
namespace {

IoCode LastError() { return IoCodeFromErrno(errno); }

// Writes at most this much per call, so that a huge request is never
// rejected by the kernel's own limit.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

IoCode CloseDescriptor(int* fd) {
  if (*fd < 0) return kIoOk;
  int result = ::close(*fd);
  // Linux releases the descriptor even when close reports EINTR, so it is
  // never closed twice.
  int err = errno;
  *fd = -1;
  if (result != 0 && err != EINTR) return IoCodeFromErrno(err);
  return kIoOk;
}

class PosixReadableFile final : public ReadableFile {
 public:
  explicit PosixReadableFile(int fd) : fd_(fd) {}
  ~PosixReadableFile() override { CloseDescriptor(&fd_); }

  IoCode Read(char* buffer, std::size_t n, std::size_t* got) override {
    *got = 0;
    if (fd_ < 0) return IoCodeFromErrno(EBADF);
    if (n > kMaxTransfer) n = kMaxTransfer;
    for (;;) {
      ssize_t r = ::read(fd_, buffer, n);
      if (r >= 0) {
        *got = static_cast<std::size_t>(r);
        return kIoOk;
      }
      if (errno != EINTR) return LastError();
    }
  }

  IoCode ReadAt(std::uint64_t offset, char* buffer, std::size_t n, std::size_t* got) override {
    *got = 0;
    if (fd_ < 0) return IoCodeFromErrno(EBADF);
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return kIoOk;
    if (n > kMaxTransfer) n = kMaxTransfer;
    for (;;) {
      ssize_t r = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
      if (r >= 0) {
        *got = static_cast<std::size_t>(r);
        return kIoOk;
      }
      if (errno != EINTR) return LastError();
    }
  }

  IoCode Close() override { return CloseDescriptor(&fd_); }

 private:
  int fd_;
};

class PosixWritableFile final : public WritableFile {
 public:
  explicit PosixWritableFile(int fd) : fd_(fd) {}
  ~PosixWritableFile() override { CloseDescriptor(&fd_); }

  IoCode Write(const char* data, std::size_t n) override {
    if (fd_ < 0) return IoCodeFromErrno(EBADF);
    while (n > 0) {
      ssize_t r = ::write(fd_, data, n > kMaxTransfer ? kMaxTransfer : n);
      if (r < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      // A regular file that takes nothing has no room left.
      if (r == 0) return IoCodeFromErrno(ENOSPC);
      data += r;
      n -= static_cast<std::size_t>(r);
    }
    return kIoOk;
  }

  IoCode Sync() override {
    if (fd_ < 0) return IoCodeFromErrno(EBADF);
    // fsync, not fdatasync: the permission bits and owner set before it
    // must be as durable as the data.
    for (;;) {
      if (::fsync(fd_) == 0) return kIoOk;
      if (errno != EINTR) return LastError();
    }
  }

  IoCode SetMode(std::uint32_t mode) override {
    if (fd_ < 0) return IoCodeFromErrno(EBADF);
    for (;;) {
      if (::fchmod(fd_, static_cast<mode_t>(mode & 07777)) == 0) return kIoOk;
      if (errno != EINTR) return LastError();
    }
  }

  IoCode SetOwner(std::uint32_t owner, std::uint32_t group) override {
    if (fd_ < 0) return IoCodeFromErrno(EBADF);
    for (;;) {
      if (::fchown(fd_, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0) return kIoOk;
      if (errno != EINTR) break;
    }
    if (errno != EPERM) return LastError();
    // Only the superuser gives a file away, but the group alone may still be
    // one of ours. The caller learns that the owner could not be kept.
    for (;;) {
      if (::fchown(fd_, static_cast<uid_t>(-1), static_cast<gid_t>(group)) == 0 || errno != EINTR) break;
    }
    return IoCodeFromErrno(EPERM);
  }

  IoCode Close() override { return CloseDescriptor(&fd_); }

 private:
  int fd_;
};

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

class PosixEnv final : public Env {
 public:
  IoCode OpenForRead(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    file->reset();
    // O_NONBLOCK so that a FIFO put in the file's place cannot hang the run.
    int fd = OpenRetrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      int err = errno;
      // O_NOFOLLOW reports a link as the last component with ELOOP.
      struct stat st;
      if (err == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return IoCodeFromErrno(EACCES);
      }
      return IoCodeFromErrno(err);
    }
    PosixReadableFile* opened = new PosixReadableFile(fd);
    file->reset(opened);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      IoCode code = LastError();
      file->reset();
      return code;
    }
    if (!S_ISREG(st.st_mode)) {
      file->reset();
      return IoCodeFromErrno(EACCES);
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      IoCode code = LastError();
      file->reset();
      return code;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return kIoOk;
  }

  IoCode CreateFresh(const std::string& path, std::unique_ptr<WritableFile>* file) override {
    file->reset();
    // Whatever stands at the name goes first, a link as a link, so that the
    // exclusive create below never writes into something that was there.
    // Another process may put an entry back in between: try a few times.
    int err = EEXIST;
    for (int attempt = 0; attempt < 4 && err == EEXIST; ++attempt) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) return LastError();
      int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        file->reset(new PosixWritableFile(fd));
        return kIoOk;
      }
      err = errno;
    }
    return IoCodeFromErrno(err);
  }

  IoCode RenameOver(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
    return kIoOk;
  }

  IoCode Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return LastError();
    return kIoOk;
  }

  IoCode Stat(const std::string& path, FileInfo* info) override {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return LastError();
    if (S_ISREG(st.st_mode)) {
      info->kind = FileKind::kRegular;
    } else if (S_ISDIR(st.st_mode)) {
      info->kind = FileKind::kDirectory;
    } else if (S_ISLNK(st.st_mode)) {
      info->kind = FileKind::kSymlink;
    } else {
      info->kind = FileKind::kOther;
    }
    info->mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    info->owner = static_cast<std::uint32_t>(st.st_uid);
    info->group = static_cast<std::uint32_t>(st.st_gid);
    info->size = static_cast<std::uint64_t>(st.st_size);
    return kIoOk;
  }

  IoCode SyncDirectory(const std::string& directory) override {
    const char* name = directory.empty() ? "." : directory.c_str();
    int fd = OpenRetrying(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    IoCode code = kIoOk;
    for (;;) {
      if (::fsync(fd) == 0) break;
      if (errno == EINTR) continue;
      // Some file systems cannot sync a directory; there is nothing to do
      // about it and the rename itself stands.
      if (errno != EINVAL && errno != ENOTSUP) code = LastError();
      break;
    }
    IoCode closed = CloseDescriptor(&fd);
    return code != kIoOk ? code : closed;
  }

  IoCode OpenListing(const std::string& directory, const std::string& pattern,
                     std::uint32_t requested, std::unique_ptr<Listing>* listing) override {
    return OpenPosixListing(directory, pattern, requested, listing);
  }

  IoCode SetAttributes(const std::string& path, std::uint32_t attributes) override {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return LastError();
    // A link has no bits of its own here, and its target is not ours to change.
    if (S_ISLNK(st.st_mode)) return IoCodeFromErrno(EACCES);
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (attributes & kAttrReadOnly) ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH))
                                                 : (mode | S_IWUSR);
    if (wanted == mode) return kIoOk;
    if (::fchmodat(AT_FDCWD, path.c_str(), wanted, AT_SYMLINK_NOFOLLOW) == 0) return kIoOk;
    if (errno != ENOTSUP && errno != EOPNOTSUPP) return LastError();
    // No way to refuse links in one call here (no /proc): the lstat above
    // has to do.
    if (::chmod(path.c_str(), wanted) != 0) return LastError();
    return kIoOk;
  }

  IoCode GetCurrentDirectory(std::string* directory) override {
    std::string buffer(256, '\0');
    for (;;) {
      if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
        buffer.resize(std::char_traits<char>::length(buffer.data()));
        *directory = std::move(buffer);
        return kIoOk;
      }
      if (errno != ERANGE) return LastError();
      buffer.resize(buffer.size() * 2);
    }
  }

  IoCode SetCurrentDirectory(const std::string& directory) override {
    if (::chdir(directory.c_str()) != 0) return LastError();
    return kIoOk;
  }
};

}  // namespace

Env* Env::Default() {
  static PosixEnv env;
  return &env;
}

}  // namespace kav
