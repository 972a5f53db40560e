// Env::Default() on Windows: the wide-character Win32 file API, UTF-8 at the
// interface. A Win32 error becomes a code only through IoCodeFromWin32Error.
// A Directory is a handle held open without delete sharing, so while a run
// holds it the directory cannot be renamed or removed and the paths built
// from it keep naming entries inside it. Reparse points (links, junctions)
// are opened as themselves and never followed.
#include "platform/win32_windows.h"
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/win32_path.h"

namespace kav {
namespace {

IoCode LastError() { return IoCodeFromWin32Error(::GetLastError()); }

// Transfers at most this much per call: ReadFile and WriteFile take a DWORD.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// 100 ns ticks from 1601 to 1970.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;

std::int64_t UnixNanoseconds(const FILETIME& t) {
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  return (ticks - kEpochDifference) * 100;
}

FileInfo InfoFromHandle(const BY_HANDLE_FILE_INFORMATION& h) {
  FileInfo info;
  if (h.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    info.kind = FileKind::kSymlink;
  } else if (h.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    info.kind = FileKind::kDirectory;
  } else if (h.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
    info.kind = FileKind::kOther;
  } else {
    info.kind = FileKind::kRegular;
  }
  // No permission bits here: the read-only attribute is all there is.
  info.mode = (h.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  info.size = (static_cast<std::uint64_t>(h.nFileSizeHigh) << 32) | h.nFileSizeLow;
  info.id = FileId{h.dwVolumeSerialNumber,
                   (static_cast<std::uint64_t>(h.nFileIndexHigh) << 32) | h.nFileIndexLow};
  info.modified_ns = UnixNanoseconds(h.ftLastWriteTime);
  info.links = h.nNumberOfLinks;
  return info;
}

IoCode QueryInfo(HANDLE handle, FileInfo* info) {
  BY_HANDLE_FILE_INFORMATION h;
  if (!::GetFileInformationByHandle(handle, &h)) return LastError();
  *info = InfoFromHandle(h);
  return kIoOk;
}

void DropHandle(HANDLE handle) {
  if (handle != INVALID_HANDLE_VALUE) (void)::CloseHandle(handle);  // nothing to report
}

IoCode CloseOwned(HANDLE* handle) {
  if (*handle == INVALID_HANDLE_VALUE) return kIoOk;
  const BOOL closed = ::CloseHandle(*handle);
  *handle = INVALID_HANDLE_VALUE;
  return closed ? kIoOk : LastError();
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Win32Directory final : public Directory, public std::enable_shared_from_this<Win32Directory> {
 public:
  Win32Directory(HANDLE handle, FileId id, std::string path, std::wstring wide)
      : handle_(handle), id_(id), path_(std::move(path)), wide_(std::move(wide)) {}
  ~Win32Directory() override { DropHandle(handle_); }
  Win32Directory(const Win32Directory&) = delete;
  Win32Directory& operator=(const Win32Directory&) = delete;

  const FileId& Id() const override { return id_; }
  const std::string& Path() const override { return path_; }

  // The wide path of the entry `name` inside; empty for a name that would
  // reach elsewhere (a separator, "." or "..").
  std::wstring Entry(std::string_view name) const {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string_view::npos) {
      return std::wstring();
    }
    std::wstring w = wide_;
    if (!w.ends_with(L'\\')) w += L'\\';
    return w + WideFromUtf8(name);
  }
  const std::wstring& Wide() const { return wide_; }

 private:
  HANDLE handle_;
  FileId id_;
  std::string path_;
  std::wstring wide_;
};

Win32Directory& Dir(Directory& directory) { return static_cast<Win32Directory&>(directory); }

class Win32ReadableFile final : public ReadableFile {
 public:
  Win32ReadableFile(HANDLE handle, const FileInfo& info) : handle_(handle), info_(info) {}
  ~Win32ReadableFile() override { (void)CloseOwned(&handle_); }  // nothing was written

  IoCode Read(char* buffer, std::size_t n, std::size_t* got) override {
    *got = 0;
    if (handle_ == INVALID_HANDLE_VALUE) return IoCodeFromWin32Error(ERROR_INVALID_HANDLE);
    DWORD read = 0;
    if (!::ReadFile(handle_, buffer, static_cast<DWORD>(n > kMaxTransfer ? kMaxTransfer : n), &read, nullptr)) {
      return LastError();
    }
    *got = read;
    return kIoOk;
  }

  IoCode ReadAt(std::uint64_t offset, char* buffer, std::size_t n, std::size_t* got) override {
    *got = 0;
    if (handle_ == INVALID_HANDLE_VALUE) return IoCodeFromWin32Error(ERROR_INVALID_HANDLE);
    // A read at an offset moves a synchronous handle's position: it is put
    // back, so that Read goes on where it was.
    LARGE_INTEGER zero{}, position{};
    if (!::SetFilePointerEx(handle_, zero, &position, FILE_CURRENT)) return LastError();
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    IoCode code = kIoOk;
    if (!::ReadFile(handle_, buffer, static_cast<DWORD>(n > kMaxTransfer ? kMaxTransfer : n), &read, &at)) {
      if (::GetLastError() != ERROR_HANDLE_EOF) code = LastError();
      read = 0;
    }
    if (!::SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN) && code == kIoOk) code = LastError();
    if (code == kIoOk) *got = read;
    return code;
  }

  const FileInfo& Info() const override { return info_; }

  // Windows files carry no extended attributes this program keeps.
  IoCode ReadAttributes(ExtendedAttributes* attributes) override {
    attributes->clear();
    return kIoOk;
  }

  IoCode Close() override { return CloseOwned(&handle_); }

 private:
  HANDLE handle_;
  FileInfo info_;
};

// Writes all n bytes, continuing short writes.
IoCode WriteHandle(HANDLE handle, const char* data, std::size_t n) {
  if (handle == INVALID_HANDLE_VALUE) return IoCodeFromWin32Error(ERROR_INVALID_HANDLE);
  while (n > 0) {
    DWORD written = 0;
    if (!::WriteFile(handle, data, static_cast<DWORD>(n > kMaxTransfer ? kMaxTransfer : n), &written, nullptr)) {
      return LastError();
    }
    if (written == 0) return IoCodeFromWin32Error(ERROR_DISK_FULL);
    data += written;
    n -= written;
  }
  return kIoOk;
}

// Opened with read sharing only: no other process opens it for writing or
// deleting, or renames it, while it is open, so its name is this run's.
class Win32TemporaryFile final : public WritableFile {
 public:
  Win32TemporaryFile(HANDLE handle, std::shared_ptr<Directory> directory)
      : handle_(handle), directory_(std::move(directory)) {}
  ~Win32TemporaryFile() override { (void)CloseOwned(&handle_); }

  IoCode Write(const char* data, std::size_t n) override { return WriteHandle(handle_, data, n); }

  IoCode Sync() override {
    if (handle_ == INVALID_HANDLE_VALUE) return IoCodeFromWin32Error(ERROR_INVALID_HANDLE);
    if (!::FlushFileBuffers(handle_)) return LastError();
    return kIoOk;
  }

  // Of the permission bits only the owner's write bit has a Windows form,
  // the read-only attribute; no POSIX owner either: the new file takes the
  // directory's inherited security, as any file made there does.
  IoCode SetMode(std::uint32_t mode) override { return SetReadOnly((mode & 0200) == 0); }
  IoCode SetOwner(std::uint32_t, std::uint32_t) override { return kIoOk; }

  IoCode SetAttributes(const ExtendedAttributes& attributes) override {
    return attributes.empty() ? kIoOk : IoCodeFromWin32Error(ERROR_NOT_SUPPORTED);
  }

  IoCode Stat(FileInfo* info) override {
    if (handle_ == INVALID_HANDLE_VALUE) return IoCodeFromWin32Error(ERROR_INVALID_HANDLE);
    return QueryInfo(handle_, info);
  }

  IoCode RenameOver(std::string_view target) override {
    if (handle_ == INVALID_HANDLE_VALUE) return IoCodeFromWin32Error(ERROR_INVALID_HANDLE);
    // Renamed through its own handle (the name is not shared for deleting,
    // so not by path), to a full path inside the directory held open.
    const std::wstring to = Dir(*directory_).Entry(target);
    if (to.empty()) return kIoInvalidName;
    const std::wstring nt = to.starts_with(L"\\\\") ? L"\\??\\UNC\\" + to.substr(2) : L"\\??\\" + to;
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + nt.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nt.size() * sizeof(wchar_t));
    std::copy(nt.begin(), nt.end(), info->FileName);
    if (!::SetFileInformationByHandle(handle_, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) {
      return LastError();
    }
    renamed_ = true;
    return kIoOk;
  }

  IoCode Remove() override {
    if (handle_ == INVALID_HANDLE_VALUE) return IoCodeFromWin32Error(ERROR_INVALID_HANDLE);
    if (renamed_) return kIoOk;
    // A read-only file is not deleted.
    if (IoCode code = SetReadOnly(false)) return code;
    // Gone when the handle closes, which the caller does next.
    FILE_DISPOSITION_INFO info{TRUE};
    if (!::SetFileInformationByHandle(handle_, FileDispositionInfo, &info, sizeof info)) return LastError();
    return kIoOk;
  }

  IoCode Close() override { return CloseOwned(&handle_); }

 private:
  IoCode SetReadOnly(bool read_only) {
    if (handle_ == INVALID_HANDLE_VALUE) return IoCodeFromWin32Error(ERROR_INVALID_HANDLE);
    FILE_BASIC_INFO info;
    if (!::GetFileInformationByHandleEx(handle_, FileBasicInfo, &info, sizeof info)) return LastError();
    const DWORD before = info.FileAttributes;
    DWORD after = read_only ? before | FILE_ATTRIBUTE_READONLY : before & ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (after == before) return kIoOk;
    if (after == 0) after = FILE_ATTRIBUTE_NORMAL;
    // Times of zero are left as they are.
    FILE_BASIC_INFO change{};
    change.FileAttributes = after;
    if (!::SetFileInformationByHandle(handle_, FileBasicInfo, &change, sizeof change)) return LastError();
    return kIoOk;
  }

  HANDLE handle_;
  std::shared_ptr<Directory> directory_;
  bool renamed_ = false;
};

// Scratch space, opened for delete on close and shared with no one: the
// system removes it once its last handle is closed, however the program
// ends. Nothing of it is renamed or given away.
class Win32ScratchFile final : public WritableFile {
 public:
  explicit Win32ScratchFile(HANDLE handle) : handle_(handle) {}
  ~Win32ScratchFile() override { (void)CloseOwned(&handle_); }

  IoCode Write(const char* data, std::size_t n) override { return WriteHandle(handle_, data, n); }
  IoCode Sync() override { return kIoOk; }
  IoCode SetMode(std::uint32_t) override { return kIoAccessDenied; }
  IoCode SetOwner(std::uint32_t, std::uint32_t) override { return kIoAccessDenied; }
  IoCode SetAttributes(const ExtendedAttributes&) override { return kIoAccessDenied; }
  IoCode Stat(FileInfo* info) override {
    if (handle_ == INVALID_HANDLE_VALUE) return IoCodeFromWin32Error(ERROR_INVALID_HANDLE);
    return QueryInfo(handle_, info);
  }
  IoCode RenameOver(std::string_view) override { return kIoAccessDenied; }
  IoCode Remove() override { return kIoOk; }  // it goes when closed
  IoCode Close() override { return CloseOwned(&handle_); }

 private:
  HANDLE handle_;
};

class Win32Listing final : public Listing {
 public:
  Win32Listing(HANDLE find, const WIN32_FIND_DATAW& first, std::wstring directory, std::string pattern,
               std::uint32_t requested)
      : find_(find), data_(first), pending_(true), directory_(std::move(directory)),
        pattern_(std::move(pattern)), requested_(requested) {}
  ~Win32Listing() override { ::FindClose(find_); }
  Win32Listing(const Win32Listing&) = delete;
  Win32Listing& operator=(const Win32Listing&) = delete;

  bool Next(DirEntry* entry) override {
    for (;;) {
      if (!pending_ && !::FindNextFileW(find_, &data_)) return false;
      pending_ = false;
      std::string name = Utf8FromWide(data_.cFileName);
      if (!MatchesPattern(name, pattern_)) continue;
      const std::uint32_t attributes = Attributes(name, data_.dwFileAttributes);
      if (attributes & kAttrSpecial & ~requested_) continue;
      FileId id;
      if ((attributes & kAttrDirectory) && name != "." && name != ".." && !IdOf(data_.cFileName, &id)) {
        continue;  // gone meanwhile
      }
      entry->name = std::move(name);
      entry->attributes = attributes;
      entry->id = id;
      return true;
    }
  }

 private:
  // The bits as Windows reports them, except that a reparse point (a link
  // or a junction) counts as a system entry and never as a directory, so
  // that it is neither entered nor rewritten.
  static std::uint32_t Attributes(const std::string& name, DWORD raw) {
    if (name == "." || name == "..") return kAttrDirectory;
    std::uint32_t bits = raw & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive);
    if (raw & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) bits = (bits & ~kAttrDirectory) | kAttrSystem;
    return bits;
  }

  bool IdOf(const wchar_t* name, FileId* id) const {
    std::wstring path = directory_;
    if (!path.ends_with(L'\\')) path += L'\\';
    path += name;
    HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    FileInfo info;
    const bool ok = QueryInfo(h, &info) == kIoOk;
    DropHandle(h);
    *id = info.id;
    return ok;
  }

  HANDLE find_;
  WIN32_FIND_DATAW data_;
  bool pending_;
  std::wstring directory_;
  std::string pattern_;
  std::uint32_t requested_;
};

// How long a name held by another run is waited for before the create
// gives kIoInUse to its caller, which may wait longer.
constexpr auto kHeldNameRetry = std::chrono::milliseconds(2);
constexpr int kCreateAttempts = 50;

class Win32Env final : public Env {
 public:
  IoCode OpenDirectory(const std::string& path, std::shared_ptr<Directory>* directory) override {
    directory->reset();
    return Adopt(DirectoryPathForOpen(path), path, nullptr, directory);
  }

  IoCode OpenSubdirectory(Directory& parent, std::string_view name, const FileId& expected,
                          std::shared_ptr<Directory>* directory) override {
    directory->reset();
    const std::wstring wide = Dir(parent).Entry(name);
    if (wide.empty()) return kIoInvalidName;
    std::string path = parent.Path();
    if (!path.empty() && !IsPathSeparator(path.back())) path += kPathSeparator;
    return Adopt(wide, path + std::string(name), &expected, directory);
  }

  IoCode OpenForRead(Directory& directory, std::string_view name,
                     std::unique_ptr<ReadableFile>* file) override {
    const std::wstring wide = Dir(directory).Entry(name);
    if (wide.empty()) {
      file->reset();
      return kIoInvalidName;
    }
    return OpenForReadWide(wide, file);
  }

  IoCode OpenForRead(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    return OpenForReadWide(WideFromUtf8(path), file);
  }

  IoCode CreateTemporary(Directory& directory, std::string_view name,
                         std::unique_ptr<WritableFile>* file) override {
    file->reset();
    const std::wstring wide = Dir(directory).Entry(name);
    if (wide.empty()) return kIoInvalidName;
    IoCode code = kIoInUse;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        file->reset(new Win32TemporaryFile(h, ShareOf(directory)));
        return kIoOk;
      }
      const DWORD err = ::GetLastError();
      if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return IoCodeFromWin32Error(err);
      code = RemoveUnheld(wide);
      if (code == kIoInUse) std::this_thread::sleep_for(kHeldNameRetry);
      if (code != kIoOk && code != kIoInUse) return code;
    }
    return code;
  }

  IoCode CreateScratch(std::unique_ptr<WritableFile>* writer, std::unique_ptr<ReadableFile>* reader) override {
    writer->reset();
    reader->reset();
    wchar_t dir[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, dir);
    if (length == 0) return LastError();
    if (length > MAX_PATH) return kIoInvalidName;
    static std::atomic<unsigned> next{0};
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      const std::wstring name = std::wstring(dir, length) + L"kav-scratch-" +
                                std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(next++) + L".tmp";
      HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) continue;
        return IoCodeFromWin32Error(err);
      }
      // Read through a handle of its own to the same file.
      HANDLE second = INVALID_HANDLE_VALUE;
      FileInfo info;
      IoCode code = kIoOk;
      if (!::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &second, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
        code = LastError();
        second = INVALID_HANDLE_VALUE;
      } else {
        code = QueryInfo(second, &info);
      }
      if (code != kIoOk) {
        DropHandle(second);
        DropHandle(h);
        return code;
      }
      writer->reset(new Win32ScratchFile(h));
      reader->reset(new Win32ReadableFile(second, info));
      return kIoOk;
    }
    return kIoExists;
  }

  IoCode Stat(Directory& directory, std::string_view name, FileInfo* info) override {
    const std::wstring wide = Dir(directory).Entry(name);
    if (wide.empty()) return kIoInvalidName;
    HANDLE h = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    IoCode code = QueryInfo(h, info);
    DropHandle(h);
    return code;
  }

  // A rename is on disk with the file system's own journal; Windows has no
  // call that syncs a directory.
  IoCode SyncDirectory(Directory&) override { return kIoOk; }

  IoCode Link(Directory& from, std::string_view name, Directory& to, std::string_view new_name) override {
    const std::wstring source = Dir(from).Entry(name);
    const std::wstring target = Dir(to).Entry(new_name);
    if (source.empty() || target.empty()) return kIoInvalidName;
    const DWORD raw = ::GetFileAttributesW(source.c_str());
    if (raw == INVALID_FILE_ATTRIBUTES) return LastError();
    if (raw & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return kIoAccessDenied;
    if (!::CreateHardLinkW(target.c_str(), source.c_str(), nullptr)) return LastError();
    return kIoOk;
  }

  IoCode CreateDirectory(Directory& parent, std::string_view name) override {
    const std::wstring wide = Dir(parent).Entry(name);
    if (wide.empty()) return kIoInvalidName;
    // The new directory inherits its parent's security, as any made there.
    if (!::CreateDirectoryW(wide.c_str(), nullptr)) return LastError();
    return kIoOk;
  }

  IoCode Remove(Directory& directory, std::string_view name) override {
    const std::wstring wide = Dir(directory).Entry(name);
    if (wide.empty()) return kIoInvalidName;
    const DWORD raw = ::GetFileAttributesW(wide.c_str());
    if (raw == INVALID_FILE_ATTRIBUTES) return LastError();
    // A directory link or junction goes as itself, like an empty directory.
    const BOOL removed = (raw & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(wide.c_str()) : ::DeleteFileW(wide.c_str());
    if (!removed) return LastError();
    return kIoOk;
  }

  IoCode OpenListing(Directory& directory, const std::string& pattern, std::uint32_t requested,
                     std::unique_ptr<Listing>* listing) override {
    return OpenListingWide(Dir(directory).Wide(), pattern, requested, listing);
  }

  IoCode OpenListing(const std::string& directory, const std::string& pattern,
                     std::uint32_t requested, std::unique_ptr<Listing>* listing) override {
    return OpenListingWide(DirectoryPathForOpen(directory), pattern, requested, listing);
  }

  IoCode SetAttributes(Directory& directory, std::string_view name, std::uint32_t attributes) override {
    const std::wstring wide = Dir(directory).Entry(name);
    if (wide.empty()) return kIoInvalidName;
    const DWORD raw = ::GetFileAttributesW(wide.c_str());
    if (raw == INVALID_FILE_ATTRIBUTES) return LastError();
    // A link's target is not ours to change.
    if (raw & FILE_ATTRIBUTE_REPARSE_POINT) return kIoAccessDenied;
    DWORD wanted = (attributes & kAttrReadOnly) ? (raw | FILE_ATTRIBUTE_READONLY) : (raw & ~FILE_ATTRIBUTE_READONLY);
    if (wanted == raw) return kIoOk;
    // Bits that SetFileAttributesW does not take.
    wanted &= ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_COMPRESSED |
                FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_SPARSE_FILE);
    if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileAttributesW(wide.c_str(), wanted)) return LastError();
    return kIoOk;
  }

  IoCode GetCurrentDirectory(std::string* directory) override {
    DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    for (;;) {
      if (size == 0) return LastError();
      std::wstring buffer(size, L'\0');
      const DWORD got = ::GetCurrentDirectoryW(size, buffer.data());
      if (got == 0) return LastError();
      if (got < size) {
        buffer.resize(got);
        *directory = Utf8FromWide(buffer);
        return kIoOk;
      }
      size = got;  // grew meanwhile
    }
  }

  IoCode SetCurrentDirectory(const std::string& directory) override {
    if (!::SetCurrentDirectoryW(WideFromUtf8(directory).c_str())) return LastError();
    return kIoOk;
  }

 private:
  static std::shared_ptr<Directory> ShareOf(Directory& directory) {
    return static_cast<Win32Directory&>(directory).shared_from_this();
  }

  static IoCode Adopt(const std::wstring& wide, const std::string& path, const FileId* expected,
                      std::shared_ptr<Directory>* directory) {
    // No delete sharing: the directory stays where it is while it is held.
    HANDLE h = ::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    FileInfo info;
    IoCode code = QueryInfo(h, &info);
    if (code == kIoOk && info.kind != FileKind::kDirectory) {
      // A file, or a junction or link in the directory's place.
      code = info.kind == FileKind::kSymlink ? kIoAccessDenied : kIoInvalidName;
    }
    if (code == kIoOk && expected != nullptr && info.id != *expected) code = kIoChanged;
    if (code != kIoOk) {
      DropHandle(h);
      return code;
    }
    *directory = std::make_shared<Win32Directory>(h, info.id, path, wide);
    return kIoOk;
  }

  static IoCode OpenForReadWide(const std::wstring& wide, std::unique_ptr<ReadableFile>* file) {
    file->reset();
    // Others may go on reading and writing (a change is found before the
    // commit) and the commit may rename over it while it is open.
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    FileInfo info;
    IoCode code = QueryInfo(h, &info);
    if (code == kIoOk && (info.kind != FileKind::kRegular || ::GetFileType(h) != FILE_TYPE_DISK)) {
      code = kIoAccessDenied;
    }
    if (code != kIoOk) {
      DropHandle(h);
      return code;
    }
    file->reset(new Win32ReadableFile(h, info));
    return kIoOk;
  }

  static IoCode OpenListingWide(const std::wstring& directory, const std::string& pattern,
                                std::uint32_t requested, std::unique_ptr<Listing>* listing) {
    listing->reset();
    std::wstring query = directory;
    if (!query.ends_with(L'\\')) query += L'\\';
    // Every name, matched here: the same rule as everywhere, without the
    // short 8.3 names Windows would also match against.
    query += L'*';
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW(query.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return LastError();
    try {
      *listing = std::make_unique<Win32Listing>(find, data, directory, pattern, requested);
    } catch (...) {
      ::FindClose(find);
      throw;
    }
    return kIoOk;
  }

  // Removes the entry at `wide` unless a live run holds it (kIoInUse): that
  // run's file is shared for reading only, so opening it for deleting fails.
  static IoCode RemoveUnheld(const std::wstring& wide) {
    HANDLE h = ::CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_FILE_NOT_FOUND) return kIoOk;  // gone meanwhile: create again
      if (err == ERROR_SHARING_VIOLATION) return kIoInUse;
      return IoCodeFromWin32Error(err);
    }
    // A read-only leftover is not deleted until the bit is cleared.
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
      basic.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
      if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      (void)::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);  // the delete tells
    }
    FILE_DISPOSITION_INFO info{TRUE};
    IoCode code = kIoOk;
    if (!::SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info)) code = LastError();
    DropHandle(h);
    return code;
  }
};

}  // namespace

std::int64_t ProgramUserId() { return -1; }

std::int64_t ProcessId() { return static_cast<std::int64_t>(::GetCurrentProcessId()); }

std::uint32_t NewFileMode() { return 0666; }

Env* Env::Default() {
  static Win32Env env;
  return &env;
}

std::string UserStateDirectory() {
  const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
  return local == nullptr ? std::string() : Utf8FromWide(local);
}

void OpenStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::_get_osfhandle(fd) >= 0) continue;
    int opened = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened < 0) std::abort();  // nowhere safe to write to: no run may start
    if (opened != fd) {
      if (::_dup2(opened, fd) != 0) std::abort();
      ::_close(opened);
    }
  }
  // Files and pairs are bytes: no line-end or Ctrl-Z translation on input.
  (void)::_setmode(0, _O_BINARY);  // a console keeps its own mode
}

std::vector<std::string> ProgramArguments(int, char**) {
  // The ANSI arguments lose every character outside the code page.
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace kav
