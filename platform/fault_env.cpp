/*
 * Stands between the engine and a real Env so that tests can make chosen calls fail, or all calls
 * from some point on, as if the program had died there. An intercepted call passes through Check,
 * which counts it and picks its outcome, and goes on to the base if no fault is due. Files opened
 * here are wrapped to do the same. Writes, syncs and renames that succeed are noted under one
 * mutex, and ApplyCrash uses the notes to put the disk in a state that a crash could leave.
 */
#include "platform/fault_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

namespace kav {
namespace {

// Owns the base file but only points to the env, which must therefore outlive it.
class FaultReadableFile final : public ReadableFile {
 public:
  FaultReadableFile(FaultInjectingEnv* env, std::unique_ptr<ReadableFile> base)
      : env_(env), base_(std::move(base)) {}

  IoCode Read(char* buffer, std::size_t n, std::size_t* got) override {
    *got = 0;
    // kIoOk is 0, so the condition holds for a failure only; *got is 0 by then and the caller sees
    // no stale count.
    if (IoCode code = env_->Check(FaultOp::kRead)) return code;
    return base_->Read(buffer, n, got);
  }
  IoCode ReadAt(std::uint64_t offset, char* buffer, std::size_t n, std::size_t* got) override {
    *got = 0;
    if (IoCode code = env_->Check(FaultOp::kRead)) return code;
    return base_->ReadAt(offset, buffer, n, got);
  }
  const FileInfo& Info() const override { return base_->Info(); }
  IoCode ReadAttributes(ExtendedAttributes* attributes) override {
    attributes->clear();
    if (IoCode code = env_->Check(FaultOp::kAttributes)) return code;
    return base_->ReadAttributes(attributes);
  }
  IoCode Close() override {
    // The file is released even when the close is made to fail.
    IoCode code = env_->Check(FaultOp::kClose);
    IoCode closed = base_->Close();
    // The injected code wins over the base's own, which still shows when no fault was due.
    return code != kIoOk ? code : closed;
  }

 private:
  FaultInjectingEnv* env_;
  std::unique_ptr<ReadableFile> base_;
};

// Its notes live in the env under the index file_, so they remain after this object is closed and
// destroyed. ApplyCrash drops them, so a file created before it must not be written, synced or
// renamed through this wrapper afterwards.
class FaultWritableFile final : public WritableFile {
 public:
  // A nameless file (empty `name`) is nowhere a crash could leave it until
  // it is renamed.
  FaultWritableFile(FaultInjectingEnv* env, std::unique_ptr<WritableFile> base, std::string directory,
                    std::string name)
      : env_(env), base_(std::move(base)), directory_(std::move(directory)),
        file_(env->NoteCreated(name.empty() ? std::string() : Join(directory_, name))) {}

  IoCode Write(const char* data, std::size_t n) override {
    if (IoCode code = env_->Check(FaultOp::kWrite)) return code;
    IoCode code = base_->Write(data, n);
    // Write either writes all n bytes or fails, so a success adds exactly n to the unsynced
    // length.
    if (code == kIoOk) env_->NoteWritten(file_, n);
    return code;
  }
  IoCode Sync() override {
    if (IoCode code = env_->Check(FaultOp::kSync)) return code;
    IoCode code = base_->Sync();
    // A failed sync promises nothing, so the length that survives a crash stays where it was.
    if (code == kIoOk) env_->NoteSynced(file_);
    return code;
  }
  IoCode SetMode(std::uint32_t mode) override {
    if (IoCode code = env_->Check(FaultOp::kSetMode)) return code;
    return base_->SetMode(mode);
  }
  IoCode SetOwner(std::uint32_t owner, std::uint32_t group) override {
    if (IoCode code = env_->Check(FaultOp::kSetOwner)) return code;
    return base_->SetOwner(owner, group);
  }
  IoCode SetAttributes(const ExtendedAttributes& attributes) override {
    if (IoCode code = env_->Check(FaultOp::kAttributes)) return code;
    return base_->SetAttributes(attributes);
  }
  IoCode Stat(FileInfo* info) override {
    if (IoCode code = env_->Check(FaultOp::kStat)) return code;
    return base_->Stat(info);
  }
  IoCode RenameOver(std::string_view target) override {
    // Checked before anything else, so that an injected failure leaves the target alone and no
    // rename noted.
    if (IoCode code = env_->Check(FaultOp::kRename)) return code;
    const std::string path = Join(directory_, target);
    // What the name held, which a crash may bring back.
    bool had_old = false;
    std::string old_text;
    {
      // Closed before the rename, which Windows refuses over a file open
      // without delete sharing.
      std::ifstream in(path, std::ios::binary);
      // A target that cannot be opened counts as absent, and undoing the rename then removes the
      // name. An empty target does open, and is restored as an empty file.
      had_old = static_cast<bool>(in);
      if (in) old_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    IoCode code = base_->RenameOver(target);
    // The old text had to be read before the rename, since the name now leads to the new file.
    if (code == kIoOk) env_->NoteRenamed(file_, directory_, path, had_old, std::move(old_text));
    return code;
  }
  IoCode Remove() override {
    if (IoCode code = env_->Check(FaultOp::kRemove)) return code;
    return base_->Remove();
  }
  IoCode Close() override {
    IoCode code = env_->Check(FaultOp::kClose);
    IoCode closed = base_->Close();
    return code != kIoOk ? code : closed;
  }

 private:
  static std::string Join(const std::string& directory, std::string_view name) {
    // Avoids a doubled separator: "/" and "a" give "/a", while "/tmp" and "a" give "/tmp/a".
    if (!directory.empty() && IsPathSeparator(directory.back())) return directory + std::string(name);
    return directory + kPathSeparator + std::string(name);
  }

  FaultInjectingEnv* env_;
  std::unique_ptr<WritableFile> base_;
  std::string directory_;
  int file_;
};

}  // namespace

const char* FaultOpName(FaultOp op) {
  switch (op) {
    case FaultOp::kOpenForRead: return "OpenForRead";
    case FaultOp::kCreate: return "Create";
    case FaultOp::kRead: return "Read";
    case FaultOp::kWrite: return "Write";
    case FaultOp::kSync: return "Sync";
    case FaultOp::kSetMode: return "SetMode";
    case FaultOp::kSetOwner: return "SetOwner";
    case FaultOp::kClose: return "Close";
    case FaultOp::kRename: return "Rename";
    case FaultOp::kRemove: return "Remove";
    case FaultOp::kStat: return "Stat";
    case FaultOp::kSyncDirectory: return "SyncDirectory";
    case FaultOp::kLink: return "Link";
    case FaultOp::kCreateDirectory: return "CreateDirectory";
    case FaultOp::kOpenListing: return "OpenListing";
    case FaultOp::kSetAttributes: return "SetAttributes";
    case FaultOp::kGetCurrentDirectory: return "GetCurrentDirectory";
    case FaultOp::kSetCurrentDirectory: return "SetCurrentDirectory";
    case FaultOp::kOpenDirectory: return "OpenDirectory";
    case FaultOp::kAttributes: return "Attributes";
  }
  // Reached only by a value outside the enum.
  return "?";
}

// The n-th call is counted from the last ResetCounts, not from here: after 3 reads, n = 5 strikes
// the second read from now. An operation holds one plan, so a new one replaces the old, and n of 0
// or less plans nothing.
void FaultInjectingEnv::FailNth(FaultOp op, int n, int err, FaultMode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& slot = slots_[Index(op)];
  slot.fail_at = n;
  slot.err = err;
  slot.mode = mode;
}

// Counts stay as they are, and so does a crash planned with CrashAtCall.
void FaultInjectingEnv::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Slot& slot : slots_) slot.fail_at = 0;
}

// Plans stay in force and count afresh: one set for call 2 strikes the second call after this. The
// count towards a planned crash is separate and goes on.
void FaultInjectingEnv::ResetCounts() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Slot& slot : slots_) slot.calls = slot.faults = 0;
}

int FaultInjectingEnv::Calls(FaultOp op) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slots_[Index(op)].calls;
}

// Counts failures planned by FailNth; those that follow a planned crash are not among them.
int FaultInjectingEnv::Faults(FaultOp op) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slots_[Index(op)].faults;
}

int FaultInjectingEnv::TotalFaults() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int total = 0;
  for (const Slot& slot : slots_) total += slot.faults;
  return total;
}

// Counting, deciding and recording happen under one lock, so calls from several threads get
// distinct numbers and a single fault strikes one of them.
IoCode FaultInjectingEnv::Check(FaultOp op) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& slot = slots_[Index(op)];
  ++slot.calls;
  // The crash goes before any single fault and counts calls of every operation together. With
  // crash_at_ 3, two calls pass, and the third and all later ones fail until CrashAtCall is called
  // again.
  if (crash_at_ > 0 && (crashed_ || ++calls_since_plan_ >= crash_at_)) {
    crashed_ = true;
    return IoCodeFromErrno(EIO);
  }
  if (slot.fail_at <= 0) return kIoOk;
  // With fail_at 2, a persistent fault strikes calls 2, 3, 4 and on; otherwise call 2 alone fails.
  bool fails = slot.mode == FaultMode::kPersistent ? slot.calls >= slot.fail_at
                                                   : slot.calls == slot.fail_at;
  if (!fails) return kIoOk;
  ++slot.faults;
  // An err of 0 still comes out as a failure, because IoCodeFromErrno treats it as EIO.
  return IoCodeFromErrno(slot.err);
}

IoCode FaultInjectingEnv::OpenDirectory(const std::string& path, std::shared_ptr<Directory>* directory) {
  // Cleared first, so that a failed call cannot leave the caller holding an earlier directory.
  directory->reset();
  if (IoCode code = Check(FaultOp::kOpenDirectory)) return code;
  return ForwardingEnv::OpenDirectory(path, directory);
}

IoCode FaultInjectingEnv::OpenSubdirectory(Directory& parent, std::string_view name, const FileId& expected,
                                           std::shared_ptr<Directory>* directory) {
  directory->reset();
  // Shares its count with OpenDirectory, so a plan for kOpenDirectory numbers both kinds of
  // opening in one sequence.
  if (IoCode code = Check(FaultOp::kOpenDirectory)) return code;
  return ForwardingEnv::OpenSubdirectory(parent, name, expected, directory);
}

IoCode FaultInjectingEnv::OpenForRead(Directory& directory, std::string_view name,
                                      std::unique_ptr<ReadableFile>* file) {
  file->reset();
  if (IoCode code = Check(FaultOp::kOpenForRead)) return code;
  std::unique_ptr<ReadableFile> base;
  IoCode code = ForwardingEnv::OpenForRead(directory, name, &base);
  if (code == kIoOk) file->reset(new FaultReadableFile(this, std::move(base)));
  return code;
}

IoCode FaultInjectingEnv::OpenForRead(const std::string& path, std::unique_ptr<ReadableFile>* file) {
  file->reset();
  if (IoCode code = Check(FaultOp::kOpenForRead)) return code;
  std::unique_ptr<ReadableFile> base;
  IoCode code = ForwardingEnv::OpenForRead(path, &base);
  if (code == kIoOk) file->reset(new FaultReadableFile(this, std::move(base)));
  return code;
}

IoCode FaultInjectingEnv::CreateTemporary(Directory& directory, std::string_view name,
                                          std::unique_ptr<WritableFile>* file) {
  file->reset();
  if (IoCode code = Check(FaultOp::kCreate)) return code;
  std::unique_ptr<WritableFile> base;
  IoCode code = ForwardingEnv::CreateTemporary(directory, name, &base);
  // The wrapper gets the directory's path because the crash notes name files by path, not by
  // handle.
  if (code == kIoOk) file->reset(new FaultWritableFile(this, std::move(base), directory.Path(), std::string(name)));
  return code;
}

IoCode FaultInjectingEnv::CreateNamelessTemporary(Directory& directory, std::string_view name,
                                                  std::unique_ptr<WritableFile>* file) {
  file->reset();
  if (IoCode code = Check(FaultOp::kCreate)) return code;
  std::unique_ptr<WritableFile> base;
  // The base may answer kIoUnsupported, which is passed on. A caller that then turns to
  // CreateTemporary has made two kCreate calls for one file, which matters when choosing n.
  IoCode code = ForwardingEnv::CreateNamelessTemporary(directory, name, &base);
  if (code == kIoOk) file->reset(new FaultWritableFile(this, std::move(base), directory.Path(), std::string()));
  return code;
}

IoCode FaultInjectingEnv::Link(Directory& from, std::string_view name, Directory& to, std::string_view new_name) {
  if (IoCode code = Check(FaultOp::kLink)) return code;
  return ForwardingEnv::Link(from, name, to, new_name);
}

IoCode FaultInjectingEnv::CreateDirectory(Directory& parent, std::string_view name) {
  if (IoCode code = Check(FaultOp::kCreateDirectory)) return code;
  return ForwardingEnv::CreateDirectory(parent, name);
}

IoCode FaultInjectingEnv::Remove(Directory& directory, std::string_view name) {
  // Counted together with removals made through a temporary file's own Remove; Stat is shared in
  // the same way.
  if (IoCode code = Check(FaultOp::kRemove)) return code;
  return ForwardingEnv::Remove(directory, name);
}

IoCode FaultInjectingEnv::Stat(Directory& directory, std::string_view name, FileInfo* info) {
  if (IoCode code = Check(FaultOp::kStat)) return code;
  return ForwardingEnv::Stat(directory, name, info);
}

IoCode FaultInjectingEnv::SyncDirectory(Directory& directory) {
  if (IoCode code = Check(FaultOp::kSyncDirectory)) return code;
  IoCode code = ForwardingEnv::SyncDirectory(directory);
  // Only a sync that succeeded makes the directory's renames final.
  if (code == kIoOk) NoteDirectorySynced(directory.Path());
  return code;
}

IoCode FaultInjectingEnv::SyncFileSystem(Directory& directory) {
  // Where the system cannot, no sync was made, and none is counted.
  IoCode code = ForwardingEnv::SyncFileSystem(directory);
  if (code == kIoUnsupported) return code;
  // Shares its count with the files' Sync. The base has already synced by now, but after a fault
  // nothing is noted, so ApplyCrash still treats the bytes as lost.
  if (IoCode fault = Check(FaultOp::kSync)) return fault;
  if (code == kIoOk) NoteAllSynced();
  return code;
}

IoCode FaultInjectingEnv::OpenListing(Directory& directory, const std::string& pattern,
                                      std::uint32_t requested, std::unique_ptr<Listing>* listing) {
  listing->reset();
  if (IoCode code = Check(FaultOp::kOpenListing)) return code;
  return ForwardingEnv::OpenListing(directory, pattern, requested, listing);
}

IoCode FaultInjectingEnv::OpenListing(const std::string& directory, const std::string& pattern,
                                      std::uint32_t requested, std::unique_ptr<Listing>* listing) {
  listing->reset();
  if (IoCode code = Check(FaultOp::kOpenListing)) return code;
  return ForwardingEnv::OpenListing(directory, pattern, requested, listing);
}

IoCode FaultInjectingEnv::SetAttributes(Directory& directory, std::string_view name, std::uint32_t attributes) {
  // This is the read-only bit of an entry; extended attributes of open files are counted under
  // kAttributes instead.
  if (IoCode code = Check(FaultOp::kSetAttributes)) return code;
  return ForwardingEnv::SetAttributes(directory, name, attributes);
}

IoCode FaultInjectingEnv::GetCurrentDirectory(std::string* directory) {
  if (IoCode code = Check(FaultOp::kGetCurrentDirectory)) return code;
  return ForwardingEnv::GetCurrentDirectory(directory);
}

IoCode FaultInjectingEnv::SetCurrentDirectory(const std::string& directory) {
  if (IoCode code = Check(FaultOp::kSetCurrentDirectory)) return code;
  return ForwardingEnv::SetCurrentDirectory(directory);
}

}  // namespace kav

namespace kav {

// Counts from this call on, so n = 1 fails the very next checked call. An n of 0 or less lifts the
// crash, which a test needs before it can work through this env again, as ApplyCrash does not do
// it.
void FaultInjectingEnv::CrashAtCall(int n) {
  std::lock_guard<std::mutex> lock(mutex_);
  crash_at_ = n;
  calls_since_plan_ = 0;
  crashed_ = false;
}

// False after a run means that it made fewer than n checked calls, so a test trying n = 1, 2, 3
// and on can stop there.
bool FaultInjectingEnv::Crashed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return crashed_;
}

int FaultInjectingEnv::NoteCreated(std::string path) {
  std::lock_guard<std::mutex> lock(mutex_);
  created_.push_back({std::move(path), 0, 0});
  // Notes are only appended until ApplyCrash clears them, so the index stays right while the
  // vector grows, where a pointer would not.
  return static_cast<int>(created_.size()) - 1;
}

void FaultInjectingEnv::NoteWritten(int file, std::size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  created_[static_cast<std::size_t>(file)].written += n;
}

void FaultInjectingEnv::NoteSynced(int file) {
  std::lock_guard<std::mutex> lock(mutex_);
  CreatedFile& f = created_[static_cast<std::size_t>(file)];
  f.synced = f.written;
}

void FaultInjectingEnv::NoteAllSynced() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Covers contents only: a rename stays open to being undone until its directory is synced.
  for (CreatedFile& f : created_) f.synced = f.written;
}

void FaultInjectingEnv::NoteRenamed(int file, const std::string& directory, const std::string& target,
                                    bool had_old, std::string old_text) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The bytes are now found under the target's name, so that is where a crash must cut them.
  created_[static_cast<std::size_t>(file)].path = target;
  renames_.push_back({directory, target, had_old, std::move(old_text)});
}

void FaultInjectingEnv::NoteDirectorySynced(const std::string& directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Directories are compared by the text of their path, so the rename and the sync must have come
  // through the same spelling.
  std::erase_if(renames_, [&](const Rename& r) { return r.directory == directory; });
}

// Uses system calls directly, not the env, so the crash still in force does not stop it. Files are
// cut before renames are undone; the other way round, a restored old text would be cut to the
// synced length of the new file that had taken its name.
void FaultInjectingEnv::ApplyCrash() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const CreatedFile& f : created_) {
    struct stat st;
    // With 10 bytes written and 4 synced, the file is cut to 4. A file no longer there is passed
    // over, and a shorter one is left alone, since truncate would lengthen it with zero bytes.
    if (!f.path.empty() && ::stat(f.path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > f.synced) {
      if (::truncate(f.path.c_str(), static_cast<off_t>(f.synced)) != 0) std::abort();
    }
  }
  // Newest first: if A and then B were renamed over one target, undoing B brings back A's text and
  // undoing A the text before both. Oldest first would end with A's.
  for (auto r = renames_.rbegin(); r != renames_.rend(); ++r) {
    if (r->had_old) {
      std::ofstream(r->target, std::ios::binary | std::ios::trunc) << r->old_text;
    } else {
      ::unlink(r->target.c_str());
    }
  }
  renames_.clear();
  created_.clear();
}

}  // namespace kav
