#include "platform/fault_env.h"

#include <utility>

namespace kav {
namespace {

class FaultReadableFile final : public ReadableFile {
 public:
  FaultReadableFile(FaultInjectingEnv* env, std::unique_ptr<ReadableFile> base)
      : env_(env), base_(std::move(base)) {}

  IoCode Read(char* buffer, std::size_t n, std::size_t* got) override {
    *got = 0;
    if (IoCode code = env_->Check(FaultOp::kRead)) return code;
    return base_->Read(buffer, n, got);
  }
  IoCode ReadAt(std::uint64_t offset, char* buffer, std::size_t n, std::size_t* got) override {
    *got = 0;
    if (IoCode code = env_->Check(FaultOp::kRead)) return code;
    return base_->ReadAt(offset, buffer, n, got);
  }
  IoCode Close() override {
    // The file is released even when the close is made to fail.
    IoCode code = env_->Check(FaultOp::kClose);
    IoCode closed = base_->Close();
    return code != kIoOk ? code : closed;
  }

 private:
  FaultInjectingEnv* env_;
  std::unique_ptr<ReadableFile> base_;
};

class FaultWritableFile final : public WritableFile {
 public:
  FaultWritableFile(FaultInjectingEnv* env, std::unique_ptr<WritableFile> base)
      : env_(env), base_(std::move(base)) {}

  IoCode Write(const char* data, std::size_t n) override {
    if (IoCode code = env_->Check(FaultOp::kWrite)) return code;
    return base_->Write(data, n);
  }
  IoCode Sync() override {
    if (IoCode code = env_->Check(FaultOp::kSync)) return code;
    return base_->Sync();
  }
  IoCode SetMode(std::uint32_t mode) override {
    if (IoCode code = env_->Check(FaultOp::kSetMode)) return code;
    return base_->SetMode(mode);
  }
  IoCode SetOwner(std::uint32_t owner, std::uint32_t group) override {
    if (IoCode code = env_->Check(FaultOp::kSetOwner)) return code;
    return base_->SetOwner(owner, group);
  }
  IoCode Close() override {
    IoCode code = env_->Check(FaultOp::kClose);
    IoCode closed = base_->Close();
    return code != kIoOk ? code : closed;
  }

 private:
  FaultInjectingEnv* env_;
  std::unique_ptr<WritableFile> base_;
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
    case FaultOp::kOpenListing: return "OpenListing";
    case FaultOp::kSetAttributes: return "SetAttributes";
    case FaultOp::kGetCurrentDirectory: return "GetCurrentDirectory";
    case FaultOp::kSetCurrentDirectory: return "SetCurrentDirectory";
  }
  return "?";
}

void FaultInjectingEnv::FailNth(FaultOp op, int n, int err, FaultMode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& slot = slots_[Index(op)];
  slot.fail_at = n;
  slot.err = err;
  slot.mode = mode;
}

void FaultInjectingEnv::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Slot& slot : slots_) slot.fail_at = 0;
}

void FaultInjectingEnv::ResetCounts() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Slot& slot : slots_) slot.calls = slot.faults = 0;
}

int FaultInjectingEnv::Calls(FaultOp op) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slots_[Index(op)].calls;
}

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

IoCode FaultInjectingEnv::Check(FaultOp op) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& slot = slots_[Index(op)];
  ++slot.calls;
  if (slot.fail_at <= 0) return kIoOk;
  bool fails = slot.mode == FaultMode::kPersistent ? slot.calls >= slot.fail_at
                                                   : slot.calls == slot.fail_at;
  if (!fails) return kIoOk;
  ++slot.faults;
  return IoCodeFromErrno(slot.err);
}

IoCode FaultInjectingEnv::OpenForRead(const std::string& path, std::unique_ptr<ReadableFile>* file) {
  file->reset();
  if (IoCode code = Check(FaultOp::kOpenForRead)) return code;
  std::unique_ptr<ReadableFile> base;
  IoCode code = ForwardingEnv::OpenForRead(path, &base);
  if (code == kIoOk) file->reset(new FaultReadableFile(this, std::move(base)));
  return code;
}

IoCode FaultInjectingEnv::CreateFresh(const std::string& path, std::unique_ptr<WritableFile>* file) {
  file->reset();
  if (IoCode code = Check(FaultOp::kCreate)) return code;
  std::unique_ptr<WritableFile> base;
  IoCode code = ForwardingEnv::CreateFresh(path, &base);
  if (code == kIoOk) file->reset(new FaultWritableFile(this, std::move(base)));
  return code;
}

IoCode FaultInjectingEnv::RenameOver(const std::string& from, const std::string& to) {
  if (IoCode code = Check(FaultOp::kRename)) return code;
  return ForwardingEnv::RenameOver(from, to);
}

IoCode FaultInjectingEnv::Remove(const std::string& path) {
  if (IoCode code = Check(FaultOp::kRemove)) return code;
  return ForwardingEnv::Remove(path);
}

IoCode FaultInjectingEnv::Stat(const std::string& path, FileInfo* info) {
  if (IoCode code = Check(FaultOp::kStat)) return code;
  return ForwardingEnv::Stat(path, info);
}

IoCode FaultInjectingEnv::SyncDirectory(const std::string& directory) {
  if (IoCode code = Check(FaultOp::kSyncDirectory)) return code;
  return ForwardingEnv::SyncDirectory(directory);
}

IoCode FaultInjectingEnv::OpenListing(const std::string& directory, const std::string& pattern,
                                      std::uint32_t requested, std::unique_ptr<Listing>* listing) {
  listing->reset();
  if (IoCode code = Check(FaultOp::kOpenListing)) return code;
  return ForwardingEnv::OpenListing(directory, pattern, requested, listing);
}

IoCode FaultInjectingEnv::SetAttributes(const std::string& path, std::uint32_t attributes) {
  if (IoCode code = Check(FaultOp::kSetAttributes)) return code;
  return ForwardingEnv::SetAttributes(path, attributes);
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
