// An Env for tests that makes chosen calls fail: the Nth call of one kind of
// operation, once (transient) or from then on (persistent), with a chosen
// errno. It wraps the files it opens, so reads, writes, syncs and closes of
// those files can fail too. Files must not outlive the env.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/forwarding_env.h"

namespace kav {

enum class FaultOp {
  kOpenForRead,
  kCreate,
  kRead,  // Read and ReadAt
  kWrite,
  kSync,
  kSetMode,
  kSetOwner,
  kClose,  // of either kind of file
  kRename,
  kRemove,
  kStat,
  kSyncDirectory,
  kOpenListing,
  kSetAttributes,
  kGetCurrentDirectory,
  kSetCurrentDirectory,
  kOpenDirectory,    // OpenDirectory and OpenSubdirectory
  kAttributes,       // extended attributes, read or set
  kLink,
  kCreateDirectory,
};
inline constexpr int kFaultOpCount = 20;

const char* FaultOpName(FaultOp op);

enum class FaultMode {
  kTransient,   // only the Nth call fails
  kPersistent,  // the Nth call and every later one fail
};

class FaultInjectingEnv : public ForwardingEnv {
 public:
  explicit FaultInjectingEnv(Env* target = Env::Default()) : ForwardingEnv(target) {}

  // The nth call of `op` (1-based, counted since construction or the last
  // ResetCounts) fails with `err`, given as IoCodeFromErrno(err). Replaces an
  // earlier plan for the same op; plans for different ops stand together.
  void FailNth(FaultOp op, int n, int err, FaultMode mode = FaultMode::kTransient);
  void ClearFaults();
  void ResetCounts();

  int Calls(FaultOp op) const;
  int Faults(FaultOp op) const;
  int TotalFaults() const;

  // Counts one call of `op`; the code it is to fail with, or kIoOk. The file
  // wrappers call it; a test double built on this env may too.
  IoCode Check(FaultOp op);

  // The crash model. The nth call from now on, of any kind, is a power
  // loss: it and every later call fail (EIO) and do nothing. ApplyCrash then
  // leaves on disk what such a loss may leave: every file this env created
  // cut back to what was synced of it, and every rename in a directory not
  // synced since undone (the name holds its old text again).
  void CrashAtCall(int n);
  bool Crashed() const;
  void ApplyCrash();

  // Used by the file wrappers: what was written and synced where.
  int NoteCreated(std::string path);
  void NoteWritten(int file, std::size_t n);
  void NoteSynced(int file);
  void NoteAllSynced();
  void NoteRenamed(int file, const std::string& directory, const std::string& target, bool had_old,
                   std::string old_text);
  void NoteDirectorySynced(const std::string& directory);

  IoCode OpenDirectory(const std::string& path, std::shared_ptr<Directory>* directory) override;
  IoCode OpenSubdirectory(Directory& parent, std::string_view name, const FileId& expected,
                          std::shared_ptr<Directory>* directory) override;
  IoCode OpenForRead(Directory& directory, std::string_view name,
                     std::unique_ptr<ReadableFile>* file) override;
  IoCode OpenForRead(const std::string& path, std::unique_ptr<ReadableFile>* file) override;
  IoCode CreateTemporary(Directory& directory, std::string_view name,
                         std::unique_ptr<WritableFile>* file) override;
  IoCode CreateNamelessTemporary(Directory& directory, std::string_view name,
                                 std::unique_ptr<WritableFile>* file) override;
  IoCode Stat(Directory& directory, std::string_view name, FileInfo* info) override;
  IoCode SyncDirectory(Directory& directory) override;
  // Counts as a sync where the system makes one; every file created is
  // then synced.
  IoCode SyncFileSystem(Directory& directory) override;
  IoCode Link(Directory& from, std::string_view name, Directory& to, std::string_view new_name) override;
  IoCode CreateDirectory(Directory& parent, std::string_view name) override;
  IoCode Remove(Directory& directory, std::string_view name) override;
  IoCode OpenListing(Directory& directory, const std::string& pattern, std::uint32_t requested,
                     std::unique_ptr<Listing>* listing) override;
  IoCode OpenListing(const std::string& directory, const std::string& pattern,
                     std::uint32_t requested, std::unique_ptr<Listing>* listing) override;
  IoCode SetAttributes(Directory& directory, std::string_view name, std::uint32_t attributes) override;
  IoCode GetCurrentDirectory(std::string* directory) override;
  IoCode SetCurrentDirectory(const std::string& directory) override;

 private:
  struct Slot {
    int calls = 0;
    int faults = 0;
    int fail_at = 0;  // 0: no plan
    int err = 0;
    FaultMode mode = FaultMode::kTransient;
  };
  static std::size_t Index(FaultOp op) { return static_cast<std::size_t>(op); }

  // Files are committed on a thread of their own, so calls come from two.
  struct CreatedFile {
    std::string path;
    std::uint64_t written = 0;
    std::uint64_t synced = 0;
  };
  struct Rename {
    std::string directory;
    std::string target;
    bool had_old = false;
    std::string old_text;
  };

  mutable std::mutex mutex_;  // guards every field below
  std::array<Slot, kFaultOpCount> slots_{};
  int crash_at_ = 0;  // 0: no crash planned
  int calls_since_plan_ = 0;
  bool crashed_ = false;
  std::vector<CreatedFile> created_;
  std::vector<Rename> renames_;  // not yet made durable by a directory sync
};

}  // namespace kav
