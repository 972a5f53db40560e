// Every OS service the engine uses, behind one interface. The POSIX
// implementation is Env::Default(); tests wrap it (ForwardingEnv,
// FaultInjectingEnv). Signatures hold no OS types so that another
// implementation can stand beside the POSIX one.
//
// Every method returns an IoCode: kIoOk on success, otherwise the code the
// user is shown (see IoCodeFromErrno). No method throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kav {

using IoCode = int;
constexpr IoCode kIoOk = 0;
constexpr IoCode kIoAccessDenied = 5;  // "File access denied"

// Maps an errno value to the I/O code: ENOENT 2; ENOTDIR, ENAMETOOLONG,
// ELOOP 3; EMFILE, ENFILE 4; EACCES, EPERM, EROFS, ETXTBSY 5; ENOSPC,
// EDQUOT 101; anything else is the errno value itself, except that an errno
// equal to a code with a text of its own (EIO is 5) is given negated, so
// that it is shown as "I/O error 5" and not as "File access denied"; an
// errno of 0 (a failure that set none) counts as EIO. The only place where
// errno becomes a code.
IoCode IoCodeFromErrno(int err);

// Attribute bits of a directory entry.
constexpr std::uint32_t kAttrReadOnly = 0x01;   // owner write bit clear
constexpr std::uint32_t kAttrHidden = 0x02;     // name begins with '.'
constexpr std::uint32_t kAttrSystem = 0x04;     // neither regular file nor directory
constexpr std::uint32_t kAttrVolume = 0x08;     // never set here
constexpr std::uint32_t kAttrDirectory = 0x10;  // a real directory (not a link to one)
constexpr std::uint32_t kAttrArchive = 0x20;    // every regular file
constexpr std::uint32_t kAttrSpecial = kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory;

enum class FileKind { kRegular, kDirectory, kSymlink, kOther };

struct FileInfo {
  FileKind kind = FileKind::kOther;
  std::uint32_t mode = 0;  // permission bits, 07777
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint64_t size = 0;
};

struct DirEntry {
  std::string name;  // bare name, no directory part
  std::uint32_t attributes = 0;
};

class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to n bytes into buffer; *got is 0 only at the end of the file.
  virtual IoCode Read(char* buffer, std::size_t n, std::size_t* got) = 0;
  // Reads up to n bytes from `offset` on without moving the position Read
  // goes on from; *got is 0 only at or beyond the end of the file. Lets the
  // rewriter copy a file's unchanged start without opening it by name again.
  virtual IoCode ReadAt(std::uint64_t offset, char* buffer, std::size_t n, std::size_t* got) = 0;
  // Releases the file. The destructor closes an open file and ignores errors.
  virtual IoCode Close() = 0;
};

class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all n bytes (short writes are continued) or fails.
  virtual IoCode Write(const char* data, std::size_t n) = 0;
  // Puts everything written so far on disk.
  virtual IoCode Sync() = 0;
  // Permission bits and owner of the open file.
  virtual IoCode SetMode(std::uint32_t mode) = 0;
  virtual IoCode SetOwner(std::uint32_t owner, std::uint32_t group) = 0;
  // Releases the file. The destructor closes an open file and ignores errors.
  virtual IoCode Close() = 0;
};

// Entries of one directory, in the order the file system yields them.
class Listing {
 public:
  virtual ~Listing() = default;  // releases the listing
  // The next admitted entry; false at the end (or when reading fails).
  virtual bool Next(DirEntry* entry) = 0;
};

class Env {
 public:
  virtual ~Env() = default;

  // The POSIX implementation; lives as long as the program.
  static Env* Default();

  // Opens an existing regular file for reading. A symbolic link, directory,
  // FIFO or device is refused (code 5), and opening never blocks.
  virtual IoCode OpenForRead(const std::string& path, std::unique_ptr<ReadableFile>* file) = 0;

  // Creates a new, empty file at path for writing, readable and writable by
  // the owner only. Never follows or writes through a symbolic link: an
  // existing entry of that name (file or link) is removed and the file is
  // created exclusively.
  virtual IoCode CreateFresh(const std::string& path, std::unique_ptr<WritableFile>* file) = 0;

  // Renames from over to in one step; to is replaced if it exists.
  virtual IoCode RenameOver(const std::string& from, const std::string& to) = 0;

  // Removes a file (a link itself, never its target).
  virtual IoCode Remove(const std::string& path) = 0;

  // Facts about path itself; a symbolic link is reported as kSymlink.
  virtual IoCode Stat(const std::string& path, FileInfo* info) = 0;

  // Puts a directory's entries (a rename in it) on disk.
  virtual IoCode SyncDirectory(const std::string& directory) = 0;

  // Opens a listing of `directory` ("" and "/" both mean the root; a
  // trailing '/' is allowed). Yields every entry whose bare name matches
  // `pattern` (MatchesPattern) and whose attributes hold none of the
  // kAttrSpecial bits except those in `requested`. "." and ".." are yielded
  // as directories when kAttrDirectory is requested. Fails when the directory
  // cannot be listed.
  virtual IoCode OpenListing(const std::string& directory, const std::string& pattern,
                             std::uint32_t requested, std::unique_ptr<Listing>* listing) = 0;

  // Sets the read-only bit of path as `attributes` says (clearing it adds the
  // owner write bit, setting it removes every write bit); other bits are
  // ignored.
  virtual IoCode SetAttributes(const std::string& path, std::uint32_t attributes) = 0;

  virtual IoCode GetCurrentDirectory(std::string* directory) = 0;
  virtual IoCode SetCurrentDirectory(const std::string& directory) = 0;
};

// The bare name against a pattern: ASCII case-insensitive, '*' any run, '?'
// one character, "*.*" every name; a pattern holding '/' matches nothing.
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace kav
