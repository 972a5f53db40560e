#include "platform/posix_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace kav {
namespace {

bool IsSelfOrParent(std::string_view name) { return name == "." || name == ".."; }

class PosixListing final : public Listing {
 public:
  PosixListing(DIR* dir, std::string pattern, std::uint32_t requested)
      : dir_(dir), pattern_(std::move(pattern)), requested_(requested) {}
  ~PosixListing() override { closedir(dir_); }
  PosixListing(const PosixListing&) = delete;
  PosixListing& operator=(const PosixListing&) = delete;

  bool Next(DirEntry* entry) override {
    while (const dirent* e = readdir(dir_)) {
      std::string_view name(e->d_name);
      if (!MatchesPattern(name, pattern_)) continue;
      std::uint32_t attributes = 0;
      FileId id;
      if (!Classify(*e, &attributes, &id)) continue;
      if (attributes & kAttrSpecial & ~requested_) continue;
      entry->name.assign(name);
      entry->attributes = attributes;
      entry->id = id;
      return true;
    }
    return false;
  }

 private:
  // Whether a special bit rules the entry out before it is looked at.
  bool Refused(std::uint32_t bit) const { return (requested_ & bit) == 0; }

  // The entry's attribute word, from lstat so that a link is seen as itself.
  // False when the entry is passed over (ruled out early, or gone meanwhile).
  bool Classify(const dirent& e, std::uint32_t* attributes, FileId* id) const {
    std::string_view name(e.d_name);
    // "." and ".." count as plain directories, not hidden ones, so that a
    // directory listing yields them as the walker expects.
    if (IsSelfOrParent(name)) {
      *attributes = kAttrDirectory;
      *id = FileId{};
      return !Refused(kAttrDirectory);
    }
    const bool hidden = name.front() == '.';
    if (hidden && Refused(kAttrHidden)) return false;
    // Spare the lstat where the file system already tells the kind.
    switch (e.d_type) {
      case DT_REG:
        if ((requested_ & (kListDirectoriesOnly | kListFilesUnlooked)) != 0) {
          // Yielded, but not looked at: its other attributes are of no use,
          // or looked up later.
          *attributes = kAttrArchive | kAttrNotLooked | (hidden ? kAttrHidden : 0);
          *id = FileId{};
          return true;
        }
        break;
      case DT_UNKNOWN:
        break;
      case DT_DIR:
        if (Refused(kAttrDirectory)) return false;
        break;
      default:
        if (Refused(kAttrSystem)) return false;
        break;
    }
    struct stat st;
    if (fstatat(dirfd(dir_), e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    std::uint32_t bits = 0;
    if (S_ISDIR(st.st_mode)) {
      bits |= kAttrDirectory;
    } else if (S_ISREG(st.st_mode)) {
      bits |= kAttrArchive;
    } else {
      bits |= kAttrSystem;  // links, FIFOs, sockets, devices: never opened
    }
    if ((st.st_mode & S_IWUSR) == 0) bits |= kAttrReadOnly;
    if (hidden) bits |= kAttrHidden;
    *attributes = bits;
    *id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
  }

  DIR* dir_;
  std::string pattern_;
  std::uint32_t requested_;
};

}  // namespace

IoCode OpenPosixListing(int fd, const std::string& pattern, std::uint32_t requested,
                        std::unique_ptr<Listing>* listing) {
  listing->reset();
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    close(fd);
    return IoCodeFromErrno(err);
  }
  try {
    *listing = std::make_unique<PosixListing>(dir, pattern, requested);
  } catch (...) {
    closedir(dir);
    throw;
  }
  return kIoOk;
}

IoCode OpenPosixListing(const std::string& directory, const std::string& pattern,
                        std::uint32_t requested, std::unique_ptr<Listing>* listing) {
  listing->reset();
  const char* path = directory.empty() ? "/" : directory.c_str();
  int fd;
  do {
    fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return IoCodeFromErrno(errno);
  return OpenPosixListing(fd, pattern, requested, listing);
}

}  // namespace kav
