// Every OS service the engine uses, behind one interface. The POSIX
// implementation is Env::Default(); tests wrap it (ForwardingEnv,
// FaultInjectingEnv). Signatures hold no OS types so that another
// implementation can stand beside the POSIX one.
//
// Every method returns an IoCode: kIoOk on success, otherwise the code the
// user is shown (see IoCodeFromErrno). No method throws. A result dropped on
// purpose is cast to void with the reason beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <ctime>
#include <string_view>
#include <vector>

namespace kav {

// What a file operation came to: kIoOk, or the code the user is shown (the
// I/O code table; an errno without a code of its own is its own number).
// Codes from IoCodeFromErrno may take values beyond the names below.
enum [[nodiscard]] IoCode : int {
  kIoOk = 0,
  kIoFileNotFound = 2,       // "File not found"
  kIoInvalidName = 3,        // "Invalid filename"
  kIoTooManyOpenFiles = 4,   // "Too many open files"
  kIoAccessDenied = 5,       // "File access denied"
  kIoExists = 17,            // an entry of that name is there already
  kIoOtherDevice = 18,       // a link across file systems
  kIoInUse = 32,             // held by another run ("I/O error 32", as on Windows)
  kIoReadBeyondEnd = 100,    // "Read beyond end of file"
  kIoDiskFull = 101,         // "Disk full"
  kIoInvalidNumericInput = 106,  // "Invalid numeric input"
  kIoChanged = 150,          // "File changed during the run"
  kIoUnsupported = 1001,     // not made here; the caller takes another way (never shown)
};

// The text of a code that has one of its own (the table above), else null:
// such a code is shown as "I/O error N".
const char* IoCodeText(int code);

// Maps an errno value to the I/O code: ENOENT 2; ENOTDIR, ENAMETOOLONG,
// ELOOP 3; EMFILE, ENFILE 4; EACCES, EPERM, EROFS, ETXTBSY 5; ENOSPC,
// EDQUOT 101; anything else is the errno value itself, except that an errno
// equal to a code with a text of its own (EIO is 5) is given negated, so
// that it is shown as "I/O error 5" and not as "File access denied"; an
// errno of 0 (a failure that set none) counts as EIO. The only place where
// errno becomes a code.
IoCode IoCodeFromErrno(int err);

// The system's own words for a code, as a command-line program quotes them
// ("No such file or directory"): the C library's text of the errno the code
// stands for; a code without one is "I/O error N".
std::string SystemErrorText(int code);

// The same for a Win32 error, whose numbers are the table's own (2, 3, 4,
// 5, 32); a full disk (39, 112) is 101. Defined in the Windows build only.
IoCode IoCodeFromWin32Error(unsigned long error);

// Paths: built with kPathSeparator; on Windows '\\' and '/' both separate.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }
#else
inline constexpr char kPathSeparator = '/';
inline bool IsPathSeparator(char c) { return c == '/'; }
#endif
// Whether `path` does not depend on the current directory: "/x"; on Windows
// also "\\x", "C:\\x" and "\\\\server\\share".
bool IsAbsolutePath(std::string_view path);
// The length of the root that begins the absolute `path`: "/"; on Windows
// also "C:\\", "\\\\server\\share\\" and those behind "\\\\?\\".
std::size_t RootLength(std::string_view path);
// `path` made independent of the current directory, `base` standing for it
// (itself absolute, or "": `path` is then given back as it is). On Windows
// "\\x" gets the drive (or share) of `base`.
std::string AbsolutePath(std::string_view base, std::string_view path);
// `name` in `directory`, with one separator between them (added unless
// `directory` ends with one).
std::string JoinPath(std::string_view directory, std::string_view name);
// The directory part of `path`: up to and with its last separator, or ""
// when it has none.
std::string SplitPath(std::string_view path);
// `time` as local time in strftime's `format` (at most 31 bytes of text).
std::string LocalTimeText(std::time_t time, const char* format);

// The program's arguments after its name, as UTF-8 (on Windows from the
// wide command line, whatever the code page).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Attribute bits of a directory entry.
// On Windows they are the file system's own, except that a reparse point
// (link, junction) is system and never a directory.
constexpr std::uint32_t kAttrReadOnly = 0x01;   // owner write bit clear
constexpr std::uint32_t kAttrHidden = 0x02;     // name begins with '.'
constexpr std::uint32_t kAttrSystem = 0x04;     // neither regular file nor directory
constexpr std::uint32_t kAttrVolume = 0x08;     // never set here
constexpr std::uint32_t kAttrDirectory = 0x10;  // a real directory (not a link to one)
constexpr std::uint32_t kAttrArchive = 0x20;    // every regular file
constexpr std::uint32_t kAttrSpecial = kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory;
// Not an attribute: in a listing's `requested`, says that only directories
// are of use, so that other entries need not be looked at: they are still
// yielded, but only kAttrDirectory is then sure to be right.
constexpr std::uint32_t kListDirectoriesOnly = 0x100;
// Not an attribute: in a listing's `requested`, says that regular files
// need not be looked at (where the file system tells the kind without
// that); they are yielded with kAttrNotLooked, their other attributes
// unknown.
constexpr std::uint32_t kListFilesUnlooked = 0x200;
// Not an attribute of the file: the entry was yielded without being looked
// at, so whether it is read-only is not known yet. A bit of its own, apart
// from the request bits, so that neither is ever taken for the other.
constexpr std::uint32_t kAttrNotLooked = 0x400;
static_assert((kAttrNotLooked & (kListDirectoriesOnly | kListFilesUnlooked)) == 0);

enum class FileKind { kRegular, kDirectory, kSymlink, kOther };

// Which file an entry is, across names: the same device and index mean the
// same file (or directory), however it was reached.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
  auto operator<=>(const FileId&) const = default;
};

struct FileInfo {
  FileKind kind = FileKind::kOther;
  std::uint32_t mode = 0;  // permission bits, 07777
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint64_t size = 0;
  FileId id;
  std::int64_t modified_ns = 0;  // last modification, nanoseconds since 1970
  std::uint64_t links = 1;  // names the file has (hard links)
};

// Whether two looks at a name saw the same, unmodified file.
inline bool SameVersion(const FileInfo& a, const FileInfo& b) {
  return a.id == b.id && a.size == b.size && a.modified_ns == b.modified_ns;
}

// A file's extended attributes (its ACL among them on POSIX systems), as
// they are carried from a file to the text that replaces it.
struct ExtendedAttribute {
  std::string name;
  std::string value;
};
using ExtendedAttributes = std::vector<ExtendedAttribute>;

struct DirEntry {
  std::string name;  // bare name, no directory part
  std::uint32_t attributes = 0;
  FileId id;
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
  // Facts about the open file, as it was when it was opened.
  virtual const FileInfo& Info() const = 0;
  // The file's extended attributes, those the caller may read.
  virtual IoCode ReadAttributes(ExtendedAttributes* attributes) = 0;
  // Releases the file. The destructor closes an open file and ignores errors.
  virtual IoCode Close() = 0;
};

// A temporary file, created by Env::CreateTemporary. Its name stays held
// for it until it is closed: no other run, in any process, removes or
// reuses it meanwhile. So it is renamed or removed before it is closed.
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
  // Gives the file the extended attributes of the one it replaces. An
  // access control list or a user attribute that cannot be set fails the
  // call; system-guarded ones (security, trusted) are set where permitted.
  virtual IoCode SetAttributes(const ExtendedAttributes& attributes) = 0;
  // Facts about the file as it is now; a rename keeps them.
  virtual IoCode Stat(FileInfo* info) = 0;
  // Renames the file over `target` in its own directory, in one step.
  virtual IoCode RenameOver(std::string_view target) = 0;
  // Removes the file's name.
  virtual IoCode Remove() = 0;
  // Releases the file (and its name). The destructor closes an open file
  // and ignores errors.
  virtual IoCode Close() = 0;
};

// Entries of one directory, in the order the file system yields them.
class Listing {
 public:
  virtual ~Listing() = default;  // releases the listing
  // The next admitted entry; false at the end (or when reading fails).
  virtual bool Next(DirEntry* entry) = 0;
};

// A directory held open. Every operation on its entries goes through it,
// relative to it, so nothing done through it reaches a name outside it,
// whatever is renamed or swapped for a link meanwhile.
class Directory {
 public:
  virtual ~Directory() = default;
  virtual const FileId& Id() const = 0;
  // The path it was reached by, for messages: names may have changed since.
  virtual const std::string& Path() const = 0;
};

// Thread contract: an Env, a Directory and the files they open may be used
// from several threads at once, a file by one thread at a time; the current
// directory calls (Get/SetCurrentDirectory) from one thread only.
class Env {
 public:
  virtual ~Env() = default;

  // The POSIX (on Windows the Win32) implementation; lives as long as the
  // program.
  static Env* Default();

  // Opens the directory at `path` ("" and "/" both mean the root; a
  // trailing '/' is allowed).
  virtual IoCode OpenDirectory(const std::string& path, std::shared_ptr<Directory>* directory) = 0;
  // Opens the subdirectory `name` of `parent` without following a link, and
  // only if it is still the directory `expected` (kIoChanged otherwise).
  virtual IoCode OpenSubdirectory(Directory& parent, std::string_view name, const FileId& expected,
                                  std::shared_ptr<Directory>* directory) = 0;

  // Opens an existing regular file for reading. A symbolic link, directory,
  // FIFO or device is refused (code 5), and opening never blocks.
  virtual IoCode OpenForRead(Directory& directory, std::string_view name,
                             std::unique_ptr<ReadableFile>* file) = 0;
  // The same for a file named by its path (a pairs file); a directory there
  // is the code of EISDIR where the system has one, so that its own words
  // can be quoted.
  virtual IoCode OpenForRead(const std::string& path, std::unique_ptr<ReadableFile>* file) = 0;

  // Creates `name` in `directory` as a new, empty file for writing, readable
  // and writable by the owner only, never following or writing through a
  // link. The name is held for the file until it is closed. An entry of that
  // name that no live run holds (a leftover, or a link) is removed first;
  // one that another run holds gives kIoInUse, and the caller may try again
  // once that run is done with it.
  virtual IoCode CreateTemporary(Directory& directory, std::string_view name,
                                 std::unique_ptr<WritableFile>* file) = 0;

  // The same file with no name yet, so that many may be written in one
  // directory at once: RenameOver first gives it `name`, held as above (a
  // leftover removed first; while another run holds the name, it waits, up
  // to a minute, then kIoInUse), and at once the target's. Until then
  // nothing of it is seen, and a file not renamed leaves nothing behind.
  // kIoUnsupported where the system or the file system makes no nameless
  // files: CreateTemporary serves then.
  virtual IoCode CreateNamelessTemporary(Directory& directory, std::string_view name,
                                         std::unique_ptr<WritableFile>* file) {
    (void)directory;
    (void)name;
    file->reset();
    return kIoUnsupported;
  }

  // Creates a file of scratch space outside every tree, in the system's
  // directory for temporary files ($TMPDIR when it is an absolute path, else
  // /tmp; on Windows GetTempPath), open to its owner only, with no name
  // left (or one that goes when the file is closed): *writer writes it,
  // *reader reads what was written, and the space is given back once both
  // are closed, whatever way the program ends. The writer neither renames
  // nor removes anything.
  virtual IoCode CreateScratch(std::unique_ptr<WritableFile>* writer, std::unique_ptr<ReadableFile>* reader) = 0;

  // Facts about the entry itself; a symbolic link is reported as kSymlink.
  virtual IoCode Stat(Directory& directory, std::string_view name, FileInfo* info) = 0;

  // Puts a directory's entries (a rename in it) on disk.
  virtual IoCode SyncDirectory(Directory& directory) = 0;

  // Puts on disk everything written to the file system that holds
  // `directory`, by whatever file and with every file's metadata, so that
  // files written side by side need not wait for a sync each; fails if any
  // of it could not be written. kIoUnsupported where the system cannot, or
  // cannot tell such a failure: each file's Sync serves then.
  virtual IoCode SyncFileSystem(Directory& directory) {
    (void)directory;
    return kIoUnsupported;
  }

  // Gives the regular file `name` of `from` the second name `new_name` in
  // `to` (a hard link), never following a link. kIoOtherDevice when the two
  // directories are on different file systems; kIoExists when `new_name` is
  // taken.
  virtual IoCode Link(Directory& from, std::string_view name, Directory& to, std::string_view new_name) = 0;
  // Creates the directory `name` in `parent`, open to its owner only;
  // kIoExists when an entry of that name is there.
  virtual IoCode CreateDirectory(Directory& parent, std::string_view name) = 0;
  // Removes the entry `name` of `directory`: a file, a link (not what it
  // points to) or an empty directory.
  virtual IoCode Remove(Directory& directory, std::string_view name) = 0;

  // Opens a listing of `directory`. Yields every entry whose bare name
  // matches `pattern` (MatchesPattern) and whose attributes hold none of the
  // kAttrSpecial bits except those in `requested`. "." and ".." are yielded
  // as directories when kAttrDirectory is requested.
  virtual IoCode OpenListing(Directory& directory, const std::string& pattern,
                             std::uint32_t requested, std::unique_ptr<Listing>* listing) = 0;
  // The same for a directory named by its path (the directory picker).
  virtual IoCode OpenListing(const std::string& directory, const std::string& pattern,
                             std::uint32_t requested, std::unique_ptr<Listing>* listing) = 0;

  // Sets the read-only bit of the entry as `attributes` says (clearing it
  // adds the owner write bit, setting it removes every write bit); other
  // bits are ignored. A link is refused, never followed.
  virtual IoCode SetAttributes(Directory& directory, std::string_view name,
                               std::uint32_t attributes) = 0;

  virtual IoCode GetCurrentDirectory(std::string* directory) = 0;
  virtual IoCode SetCurrentDirectory(const std::string& directory) = 0;
};

// Where the user's programs keep state between runs: $XDG_STATE_HOME when it
// is an absolute path, else ~/.local/state; "" when neither can be told.
std::string UserStateDirectory();

// The user the program acts as (on POSIX systems the effective user id),
// whose own what it trusts must be; -1 where files carry no owner number
// (Windows).
std::int64_t ProgramUserId();

// The permission bits of a file the user asks for by name (a saved pairs
// file): 0666 less the umask; on Windows 0666 (nothing read-only).
std::uint32_t NewFileMode();

// This process's id, as the system shows it.
std::int64_t ProcessId();

// Makes sure the standard input, output and error are open (on the null
// device where they were closed), so that no file the program opens takes
// their place and receives its messages. Call before anything opens a file.
void OpenStandardStreams();

// The bare name against a pattern: ASCII case-insensitive, '*' any run, '?'
// one character, "*.*" every name; a pattern holding '/' matches nothing.
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace kav
