// Env::Default(): the POSIX file system. Every call that can be interrupted
// is retried on EINTR; errno becomes a code only through IoCodeFromErrno.
// Every operation on a walked directory's entries goes through that
// directory's descriptor (the *at calls), never by path.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/posix_listing.h"

namespace kav {
namespace {

IoCode LastError() { return IoCodeFromErrno(errno); }

// Writes at most this much per call, so that a huge request is never
// rejected by the kernel's own limit.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// Files up to this size are read ahead whole without being asked.
constexpr off_t kReadAheadHint = 128 * 1024;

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

// Closes a descriptor whose closing can tell nothing the caller needs: the
// call that failed before it is what is reported.
void DropDescriptor(int fd) {
  int copy = fd;
  (void)CloseDescriptor(&copy);  // the earlier failure is the one reported
}

template <typename Call>
int Retrying(Call call) {
  for (;;) {
    int result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

FileInfo InfoFromStat(const struct stat& st) {
  FileInfo info;
  if (S_ISREG(st.st_mode)) {
    info.kind = FileKind::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = FileKind::kDirectory;
  } else if (S_ISLNK(st.st_mode)) {
    info.kind = FileKind::kSymlink;
  } else {
    info.kind = FileKind::kOther;
  }
  info.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  info.owner = static_cast<std::uint32_t>(st.st_uid);
  info.group = static_cast<std::uint32_t>(st.st_gid);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  info.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info.links = static_cast<std::uint64_t>(st.st_nlink);
  return info;
}

class PosixDirectory final : public Directory, public std::enable_shared_from_this<PosixDirectory> {
 public:
  PosixDirectory(int fd, FileId id, std::string path) : fd_(fd), id_(id), path_(std::move(path)) {}
  ~PosixDirectory() override { DropDescriptor(fd_); }
  PosixDirectory(const PosixDirectory&) = delete;
  PosixDirectory& operator=(const PosixDirectory&) = delete;

  const FileId& Id() const override { return id_; }
  const std::string& Path() const override { return path_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  FileId id_;
  std::string path_;
};

int DirectoryFd(Directory& directory) { return static_cast<PosixDirectory&>(directory).fd(); }

// A name relative to a directory descriptor; "" would mean the directory
// itself to some calls, which no entry is.
std::string NameOf(std::string_view name) { return name.empty() ? std::string(".") : std::string(name); }

bool GuardedAttribute(const std::string& name) {
  return name.starts_with("security.") || name.starts_with("trusted.");
}

class PosixReadableFile final : public ReadableFile {
 public:
  PosixReadableFile(int fd, const FileInfo& info) : fd_(fd), info_(info) {}
  ~PosixReadableFile() override { (void)CloseDescriptor(&fd_); }  // nothing was written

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

  const FileInfo& Info() const override { return info_; }

  IoCode ReadAttributes(ExtendedAttributes* attributes) override {
    attributes->clear();
    if (fd_ < 0) return IoCodeFromErrno(EBADF);
    std::string names;
    for (;;) {
      ssize_t size = ::flistxattr(fd_, nullptr, 0);
      if (size < 0) {
        // A file system without extended attributes has none to carry.
        if (errno == ENOTSUP || errno == EOPNOTSUPP) return kIoOk;
        return LastError();
      }
      if (size == 0) return kIoOk;
      names.resize(static_cast<std::size_t>(size));
      size = ::flistxattr(fd_, names.data(), names.size());
      if (size >= 0) {
        names.resize(static_cast<std::size_t>(size));
        break;
      }
      if (errno != ERANGE) return LastError();  // grew meanwhile: ask again
    }
    for (std::size_t at = 0; at < names.size();) {
      std::string name(names.c_str() + at);
      at += name.size() + 1;
      if (name.empty()) continue;
      std::string value;
      for (;;) {
        ssize_t size = ::fgetxattr(fd_, name.c_str(), nullptr, 0);
        if (size >= 0) {
          value.resize(static_cast<std::size_t>(size));
          size = ::fgetxattr(fd_, name.c_str(), value.data(), value.size());
        }
        if (size >= 0) {
          value.resize(static_cast<std::size_t>(size));
          attributes->push_back({std::move(name), std::move(value)});
          break;
        }
        if (errno == ERANGE) continue;  // grew meanwhile
        // Gone meanwhile: nothing to keep. A guarded attribute the user may
        // not read is the system's to give the new file.
        if (errno == ENODATA) break;
        if (GuardedAttribute(name) && (errno == EPERM || errno == EACCES)) break;
        return LastError();
      }
    }
    return kIoOk;
  }

  IoCode Close() override { return CloseDescriptor(&fd_); }

 private:
  int fd_;
  FileInfo info_;
};

// Writes all n bytes, continuing short writes.
IoCode WriteDescriptor(int fd, const char* data, std::size_t n) {
  if (fd < 0) return IoCodeFromErrno(EBADF);
  while (n > 0) {
    ssize_t r = ::write(fd, data, n > kMaxTransfer ? kMaxTransfer : n);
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

// Whether the name still stands for the file open at fd.
bool StillAt(int dir, const std::string& name, int fd) {
  struct stat at, open;
  return ::fstatat(dir, name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
         at.st_dev == open.st_dev && at.st_ino == open.st_ino;
}

// Removes the entry at name unless a live run holds it (kIoInUse).
IoCode RemoveUnheld(int dir, const std::string& name) {
  int fd = Retrying([&] { return ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) {
    if (errno == ENOENT) return kIoOk;  // gone meanwhile: create again
    // A link (or an entry that cannot be opened) is no run's file: runs
    // hold regular files they can open. It goes as itself.
    if (errno != ELOOP && errno != EACCES && errno != ENXIO) return LastError();
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return LastError();
    return kIoOk;
  }
  IoCode code = kIoOk;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    code = errno == EWOULDBLOCK ? kIoInUse : LastError();
  } else if (StillAt(dir, name, fd)) {
    // Held by us now, so no run can take it before it is gone.
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) code = LastError();
  }
  DropDescriptor(fd);
  return code;
}

// Nameless files of one process take their held name one at a time, so that
// they never wait for each other as for another run.
std::mutex naming_mutex;

// How long a nameless file waits for its held name while another run holds
// it, as a create of the name would.
constexpr auto kNamingWait = std::chrono::minutes(1);
constexpr auto kNamingRetry = std::chrono::milliseconds(5);

class PosixTemporaryFile final : public WritableFile {
 public:
  // A nameless file (`nameless`) gets `name` only as it is renamed.
  PosixTemporaryFile(int fd, std::shared_ptr<Directory> directory, std::string name, bool nameless = false)
      : fd_(fd), directory_(std::move(directory)), name_(std::move(name)), nameless_(nameless) {}
  // Whatever stands at the name then is no longer held, and a later run
  // will take it for a leftover.
  ~PosixTemporaryFile() override { (void)CloseDescriptor(&fd_); }

  IoCode Write(const char* data, std::size_t n) override { return WriteDescriptor(fd_, data, n); }

  IoCode Sync() override {
    if (fd_ < 0) return IoCodeFromErrno(EBADF);
    // fsync, not fdatasync: the permission bits, owner and attributes set
    // before it must be as durable as the data.
    if (Retrying([&] { return ::fsync(fd_); }) != 0) return LastError();
    return kIoOk;
  }

  IoCode SetMode(std::uint32_t mode) override {
    if (fd_ < 0) return IoCodeFromErrno(EBADF);
    if (Retrying([&] { return ::fchmod(fd_, static_cast<mode_t>(mode & 07777)); }) != 0) return LastError();
    return kIoOk;
  }

  IoCode SetOwner(std::uint32_t owner, std::uint32_t group) override {
    if (fd_ < 0) return IoCodeFromErrno(EBADF);
    if (Retrying([&] { return ::fchown(fd_, static_cast<uid_t>(owner), static_cast<gid_t>(group)); }) == 0) {
      return kIoOk;
    }
    if (errno != EPERM) return LastError();
    // Only the superuser gives a file away, but the group alone may still be
    // one of ours. The caller learns that the owner could not be kept.
    (void)Retrying([&] { return ::fchown(fd_, static_cast<uid_t>(-1), static_cast<gid_t>(group)); });
    return IoCodeFromErrno(EPERM);
  }

  IoCode SetAttributes(const ExtendedAttributes& attributes) override {
    if (fd_ < 0) return IoCodeFromErrno(EBADF);
    for (const ExtendedAttribute& a : attributes) {
      if (::fsetxattr(fd_, a.name.c_str(), a.value.data(), a.value.size(), 0) == 0) continue;
      // Security labels and trusted attributes are the system's to give;
      // without that right the file gets the ones the system gives it. An
      // access control list or a user's attribute is never dropped: the new
      // file would grant other rights than the old one.
      if (GuardedAttribute(a.name) &&
          (errno == EPERM || errno == EACCES || errno == ENOTSUP || errno == EOPNOTSUPP)) {
        continue;
      }
      return LastError();
    }
    return kIoOk;
  }

  IoCode Stat(FileInfo* info) override {
    if (fd_ < 0) return IoCodeFromErrno(EBADF);
    struct stat st;
    if (::fstat(fd_, &st) != 0) return LastError();
    *info = InfoFromStat(st);
    return kIoOk;
  }

  IoCode RenameOver(std::string_view target) override {
    if (fd_ < 0) return IoCodeFromErrno(EBADF);
    const int dir = DirectoryFd(*directory_);
    const std::string to = NameOf(target);
    std::unique_lock<std::mutex> naming;
    if (nameless_) {
      naming = std::unique_lock<std::mutex>(naming_mutex);
      if (IoCode code = TakeName(dir)) return code;
    }
    if (Retrying([&] { return ::renameat(dir, name_.c_str(), dir, to.c_str()); }) != 0) return LastError();
    renamed_ = true;
    return kIoOk;
  }

  IoCode Remove() override {
    if (fd_ < 0) return IoCodeFromErrno(EBADF);
    if (renamed_ || nameless_) return kIoOk;
    if (::unlinkat(DirectoryFd(*directory_), name_.c_str(), 0) != 0) return LastError();
    return kIoOk;
  }

  IoCode Close() override { return CloseDescriptor(&fd_); }

 private:
  // Links the nameless file to its held name: locked already, it is held
  // from the moment it has the name. A leftover there is removed first;
  // while another run holds the name, waits for it.
  IoCode TakeName(int dir) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    const auto deadline = std::chrono::steady_clock::now() + kNamingWait;
    for (;;) {
      if (Retrying([&] { return ::linkat(AT_FDCWD, self, dir, name_.c_str(), AT_SYMLINK_FOLLOW); }) == 0) break;
      if (errno != EEXIST) return LastError();
      IoCode code = RemoveUnheld(dir, name_);
      if (code == kIoInUse && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kNamingRetry);
        continue;
      }
      if (code != kIoOk) return code;
    }
    // Named now: a failed rename leaves the name to be removed like a
    // named temporary file's.
    nameless_ = false;
    return kIoOk;
  }

  int fd_;
  std::shared_ptr<Directory> directory_;
  std::string name_;
  bool nameless_;
  bool renamed_ = false;
};

// Scratch space without a name: nothing of it is renamed, removed, given
// away or kept past the program.
class PosixScratchFile final : public WritableFile {
 public:
  explicit PosixScratchFile(int fd) : fd_(fd) {}
  ~PosixScratchFile() override { (void)CloseDescriptor(&fd_); }

  IoCode Write(const char* data, std::size_t n) override { return WriteDescriptor(fd_, data, n); }
  IoCode Sync() override { return kIoOk; }
  IoCode SetMode(std::uint32_t) override { return kIoAccessDenied; }
  IoCode SetOwner(std::uint32_t, std::uint32_t) override { return kIoAccessDenied; }
  IoCode SetAttributes(const ExtendedAttributes&) override { return kIoAccessDenied; }
  IoCode Stat(FileInfo* info) override {
    if (fd_ < 0) return IoCodeFromErrno(EBADF);
    struct stat st;
    if (::fstat(fd_, &st) != 0) return LastError();
    *info = InfoFromStat(st);
    return kIoOk;
  }
  IoCode RenameOver(std::string_view) override { return kIoAccessDenied; }
  IoCode Remove() override { return kIoOk; }  // it has no name
  IoCode Close() override { return CloseDescriptor(&fd_); }

 private:
  int fd_;
};

// How long a name held by another run is waited for before the create
// gives kIoInUse to its caller, which may wait longer.
constexpr auto kHeldNameRetry = std::chrono::milliseconds(2);
constexpr int kCreateAttempts = 50;

class PosixEnv final : public Env {
 public:
  IoCode OpenDirectory(const std::string& path, std::shared_ptr<Directory>* directory) override {
    directory->reset();
    const char* name = path.empty() ? "/" : path.c_str();
    int fd = Retrying([&] { return ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return LastError();
    return Adopt(fd, nullptr, path, directory);
  }

  IoCode OpenSubdirectory(Directory& parent, std::string_view name, const FileId& expected,
                          std::shared_ptr<Directory>* directory) override {
    directory->reset();
    const std::string n = NameOf(name);
    int fd = Retrying([&] {
      return ::openat(DirectoryFd(parent), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    if (fd < 0) return LastError();
    std::string path = parent.Path();
    if (!path.ends_with('/')) path += '/';
    return Adopt(fd, &expected, path + n, directory);
  }

  IoCode OpenForRead(Directory& directory, std::string_view name,
                     std::unique_ptr<ReadableFile>* file) override {
    return OpenForReadAt(DirectoryFd(directory), NameOf(name).c_str(), file);
  }

  IoCode OpenForRead(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    return OpenForReadAt(AT_FDCWD, path.c_str(), file, /*directory_code=*/IoCodeFromErrno(EISDIR));
  }

  IoCode CreateTemporary(Directory& directory, std::string_view name,
                         std::unique_ptr<WritableFile>* file) override {
    file->reset();
    const int dir = DirectoryFd(directory);
    const std::string n = NameOf(name);
    // The name is held by a lock on the file, taken at once and kept until
    // the file is closed. Whoever finds the name taken removes the entry
    // only when no one holds it, and only while holding it itself: so a
    // live run's file is never removed, and a leftover always is.
    IoCode code = kIoInUse;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      int fd = Retrying([&] {
        return ::openat(dir, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      });
      if (fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillAt(dir, n, fd)) {
          file->reset(new PosixTemporaryFile(fd, ShareOf(directory), n));
          return kIoOk;
        }
        // Taken for a leftover between the create and the lock, and
        // removed: start again.
        DropDescriptor(fd);
        continue;
      }
      if (errno != EEXIST) return LastError();
      code = RemoveUnheld(dir, n);
      if (code == kIoInUse) std::this_thread::sleep_for(kHeldNameRetry);
      if (code != kIoOk && code != kIoInUse) return code;
    }
    return code;
  }

  IoCode CreateNamelessTemporary(Directory& directory, std::string_view name,
                                 std::unique_ptr<WritableFile>* file) override {
    file->reset();
    // The name is given through the descriptor's entry in /proc.
    static const bool named_through_proc = ::access("/proc/self/fd", X_OK) == 0;
    if (!named_through_proc) return kIoUnsupported;
    int fd = Retrying([&] { return ::openat(DirectoryFd(directory), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); });
    if (fd < 0) {
      if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return kIoUnsupported;
      return LastError();
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const IoCode code = LastError();
      DropDescriptor(fd);
      return code;
    }
    file->reset(new PosixTemporaryFile(fd, ShareOf(directory), NameOf(name), true));
    return kIoOk;
  }

  IoCode CreateScratch(std::unique_ptr<WritableFile>* writer, std::unique_ptr<ReadableFile>* reader) override {
    writer->reset();
    reader->reset();
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string dir = tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp";
    int fd = Retrying([&] { return ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      // A file system without nameless files: a fresh name, removed at once.
      std::string name = JoinPath(dir, "kav-scratch-XXXXXX");
      fd = Retrying([&] { return ::mkostemp(name.data(), O_CLOEXEC); });
      if (fd >= 0 && ::unlink(name.c_str()) != 0) {
        const IoCode code = LastError();
        DropDescriptor(fd);
        return code;
      }
    }
    if (fd < 0) return LastError();
    // Read through a descriptor of its own, which shares the file.
    const int second = Retrying([&] { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); });
    struct stat st;
    if (second < 0 || ::fstat(second, &st) != 0) {
      const IoCode code = LastError();
      DropDescriptor(fd);
      if (second >= 0) DropDescriptor(second);
      return code;
    }
    writer->reset(new PosixScratchFile(fd));
    reader->reset(new PosixReadableFile(second, InfoFromStat(st)));
    return kIoOk;
  }

  IoCode Stat(Directory& directory, std::string_view name, FileInfo* info) override {
    struct stat st;
    const std::string n = NameOf(name);
    if (::fstatat(DirectoryFd(directory), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
    *info = InfoFromStat(st);
    return kIoOk;
  }

  IoCode SyncFileSystem(Directory& directory) override {
#ifdef __linux__
    // syncfs tells of a failure to write back since Linux 5.8; before, it
    // could not be trusted with a file's durability.
    static const bool tells_failures = [] {
      struct utsname system;
      int major = 0, minor = 0;
      return ::uname(&system) == 0 && std::sscanf(system.release, "%d.%d", &major, &minor) == 2 &&
             (major > 5 || (major == 5 && minor >= 8));
    }();
    if (!tells_failures) return kIoUnsupported;
    if (Retrying([&] { return ::syncfs(DirectoryFd(directory)); }) != 0) return LastError();
    return kIoOk;
#else
    (void)directory;
    return kIoUnsupported;
#endif
  }

  IoCode SyncDirectory(Directory& directory) override {
    if (Retrying([&] { return ::fsync(DirectoryFd(directory)); }) == 0) return kIoOk;
    // Some file systems cannot sync a directory; there is nothing to do
    // about it and the rename itself stands.
    if (errno == EINVAL || errno == ENOTSUP) return kIoOk;
    return LastError();
  }

  IoCode Link(Directory& from, std::string_view name, Directory& to, std::string_view new_name) override {
    const std::string n = NameOf(name), m = NameOf(new_name);
    // No AT_SYMLINK_FOLLOW: a link put in the file's place is linked as
    // itself, never what it points to.
    if (Retrying([&] { return ::linkat(DirectoryFd(from), n.c_str(), DirectoryFd(to), m.c_str(), 0); }) != 0) {
      return LastError();
    }
    return kIoOk;
  }

  IoCode CreateDirectory(Directory& parent, std::string_view name) override {
    const std::string n = NameOf(name);
    if (Retrying([&] { return ::mkdirat(DirectoryFd(parent), n.c_str(), 0700); }) != 0) return LastError();
    return kIoOk;
  }

  IoCode Remove(Directory& directory, std::string_view name) override {
    const std::string n = NameOf(name);
    const int dir = DirectoryFd(directory);
    if (::unlinkat(dir, n.c_str(), 0) == 0) return kIoOk;
    if (errno != EISDIR) return LastError();
    if (::unlinkat(dir, n.c_str(), AT_REMOVEDIR) != 0) return LastError();
    return kIoOk;
  }

  IoCode OpenListing(Directory& directory, const std::string& pattern, std::uint32_t requested,
                     std::unique_ptr<Listing>* listing) override {
    listing->reset();
    // A listing moves its descriptor's position: it gets one of its own.
    int fd = Retrying([&] { return ::openat(DirectoryFd(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return LastError();
    return OpenPosixListing(fd, pattern, requested, listing);
  }

  IoCode OpenListing(const std::string& directory, const std::string& pattern,
                     std::uint32_t requested, std::unique_ptr<Listing>* listing) override {
    listing->reset();
    const char* path = directory.empty() ? "/" : directory.c_str();
    int fd = Retrying([&] { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return LastError();
    return OpenPosixListing(fd, pattern, requested, listing);
  }

  IoCode SetAttributes(Directory& directory, std::string_view name, std::uint32_t attributes) override {
    // The bits are changed through a descriptor of the entry itself, opened
    // without following a link, so that a link put in its place meanwhile
    // is refused rather than followed. O_PATH needs no access to the file.
    const std::string n = NameOf(name);
    int fd = Retrying([&] { return ::openat(DirectoryFd(directory), n.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0) return errno == ELOOP ? kIoAccessDenied : LastError();
    struct stat st;
    IoCode code = kIoOk;
    if (::fstat(fd, &st) != 0) {
      code = LastError();
    } else if (S_ISLNK(st.st_mode)) {
      // A link has no bits of its own here, and its target is not ours to change.
      code = kIoAccessDenied;
    } else {
      mode_t mode = st.st_mode & 07777;
      mode_t wanted = (attributes & kAttrReadOnly) ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH))
                                                   : (mode | S_IWUSR);
      if (wanted != mode) code = ChangeMode(DirectoryFd(directory), n, fd, st, wanted);
    }
    DropDescriptor(fd);
    return code;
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

 private:
  // Sets the bits of the entry open at `fd` (O_PATH, so not by fchmod).
  static IoCode ChangeMode(int dir, const std::string& name, int fd, const struct stat& st, mode_t wanted) {
    // The /proc name of the descriptor reaches the very file it was opened on.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (Retrying([&] { return ::chmod(self.c_str(), wanted); }) == 0) return kIoOk;
    if (errno != ENOENT || !S_ISREG(st.st_mode)) return LastError();
    // No /proc: a regular file is opened for reading (never a device, which
    // opening may disturb), and changed only if it is still the same file.
    int file = Retrying([&] { return ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (file < 0) return LastError();
    struct stat now;
    IoCode code = kIoOk;
    if (::fstat(file, &now) != 0) {
      code = LastError();
    } else if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      code = kIoChanged;
    } else if (Retrying([&] { return ::fchmod(file, wanted); }) != 0) {
      code = LastError();
    }
    DropDescriptor(file);
    return code;
  }

  // The directory objects are shared with the temporary files made in them,
  // which may outlive the caller's reference.
  static std::shared_ptr<Directory> ShareOf(Directory& directory) {
    return static_cast<PosixDirectory&>(directory).shared_from_this();
  }

  static IoCode Adopt(int fd, const FileId* expected, std::string path,
                      std::shared_ptr<Directory>* directory) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      IoCode code = LastError();
      DropDescriptor(fd);
      return code;
    }
    FileInfo info = InfoFromStat(st);
    if (expected != nullptr && info.id != *expected) {
      DropDescriptor(fd);
      return kIoChanged;
    }
    *directory = std::make_shared<PosixDirectory>(fd, info.id, std::move(path));
    return kIoOk;
  }

  static IoCode OpenForReadAt(int dir, const char* name, std::unique_ptr<ReadableFile>* file,
                              IoCode directory_code = kIoAccessDenied) {
    file->reset();
    // O_NONBLOCK so that a FIFO put in the file's place cannot hang the run.
    int fd = Retrying([&] { return ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) {
      int err = errno;
      // O_NOFOLLOW reports a link as the last component with ELOOP.
      struct stat st;
      if (err == ELOOP && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        return kIoAccessDenied;
      }
      return IoCodeFromErrno(err);
    }
    struct stat st;
    IoCode code = kIoOk;
    if (::fstat(fd, &st) != 0) {
      code = LastError();
    } else if (!S_ISREG(st.st_mode)) {
      code = S_ISDIR(st.st_mode) ? directory_code : kIoAccessDenied;
    }
    // O_NONBLOCK stays: it means nothing to a regular file's reads.
    if (code != kIoOk) {
      DropDescriptor(fd);
      return code;
    }
    // The kernel's own read-ahead already takes a small file in one go.
    if (st.st_size > kReadAheadHint) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // a hint only
    file->reset(new PosixReadableFile(fd, InfoFromStat(st)));
    return kIoOk;
  }
};

}  // namespace

std::string UserStateDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return state;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  std::string path = home;
  if (!path.ends_with('/')) path += '/';
  return path + ".local/state";
}

std::int64_t ProgramUserId() { return static_cast<std::int64_t>(::geteuid()); }

std::int64_t ProcessId() { return static_cast<std::int64_t>(::getpid()); }

std::uint32_t NewFileMode() {
  // The umask is read only by setting it; it is put back at once, and what
  // the program creates meanwhile asks for owner-only bits anyway.
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return 0666 & ~static_cast<std::uint32_t>(mask);
}

Env* Env::Default() {
  static PosixEnv env;
  return &env;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void OpenStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the one that was closed.
    int opened = Retrying([&] { return ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY); });
    if (opened < 0) std::abort();  // nowhere safe to write to: no run may start
    if (opened != fd) {
      if (::dup2(opened, fd) != fd) std::abort();
      DropDescriptor(opened);
    }
  }
}

}  // namespace kav
