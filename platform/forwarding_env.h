// An Env that hands every call to another one, so that a test double
// overrides only the calls it cares about.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace kav {

// Calls go one way, from here to the target. When the target's own code calls another Env method,
// that call runs on the target and not on a subclass of this one, so a double has to override
// every entry point it wants to see.
class ForwardingEnv : public Env {
 public:
  // The pointer is kept, not owned: the target must be non-null and must outlive this env.
  explicit ForwardingEnv(Env* target) : target_(target) {}

  // Calls made through this pointer skip whatever a subclass overrides.
  Env* target() const { return target_; }

  // The out parameter goes to the target untouched, so the caller gets the target's own directory
  // object with no wrapper around it.
  IoCode OpenDirectory(const std::string& path, std::shared_ptr<Directory>* directory) override {
    return target_->OpenDirectory(path, directory);
  }
  IoCode OpenSubdirectory(Directory& parent, std::string_view name, const FileId& expected,
                          std::shared_ptr<Directory>* directory) override {
    return target_->OpenSubdirectory(parent, name, expected, directory);
  }
  // A subclass that overrides just one OpenForRead hides the other for calls made through the
  // subclass type, while calls through Env still reach both. FaultInjectingEnv overrides the pair,
  // as it does for OpenListing.
  IoCode OpenForRead(Directory& directory, std::string_view name,
                     std::unique_ptr<ReadableFile>* file) override {
    return target_->OpenForRead(directory, name, file);
  }
  IoCode OpenForRead(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    return target_->OpenForRead(path, file);
  }
  // The new file comes back bare. To intercept its writes, syncs or rename, an override calls this
  // and then wraps *file in a subclass of ForwardingWritableFile, since those calls go to the file
  // and not through the env.
  IoCode CreateTemporary(Directory& directory, std::string_view name,
                         std::unique_ptr<WritableFile>* file) override {
    return target_->CreateTemporary(directory, name, file);
  }
  IoCode CreateNamelessTemporary(Directory& directory, std::string_view name,
                                 std::unique_ptr<WritableFile>* file) override {
    return target_->CreateNamelessTemporary(directory, name, file);
  }
  // Fills two files at once, so a double that wraps them has to deal with both. FaultInjectingEnv
  // does not override this, so it adds no wrapper to scratch files.
  IoCode CreateScratch(std::unique_ptr<WritableFile>* writer, std::unique_ptr<ReadableFile>* reader) override {
    return target_->CreateScratch(writer, reader);
  }
  IoCode Stat(Directory& directory, std::string_view name, FileInfo* info) override {
    return target_->Stat(directory, name, info);
  }
  IoCode SyncDirectory(Directory& directory) override { return target_->SyncDirectory(directory); }
  IoCode SyncFileSystem(Directory& directory) override { return target_->SyncFileSystem(directory); }
  IoCode Link(Directory& from, std::string_view name, Directory& to, std::string_view new_name) override {
    return target_->Link(from, name, to, new_name);
  }
  IoCode CreateDirectory(Directory& parent, std::string_view name) override {
    return target_->CreateDirectory(parent, name);
  }
  IoCode Remove(Directory& directory, std::string_view name) override { return target_->Remove(directory, name); }
  IoCode OpenListing(Directory& directory, const std::string& pattern, std::uint32_t requested,
                     std::unique_ptr<Listing>* listing) override {
    return target_->OpenListing(directory, pattern, requested, listing);
  }
  IoCode OpenListing(const std::string& directory, const std::string& pattern,
                     std::uint32_t requested, std::unique_ptr<Listing>* listing) override {
    return target_->OpenListing(directory, pattern, requested, listing);
  }
  IoCode SetAttributes(Directory& directory, std::string_view name, std::uint32_t attributes) override {
    return target_->SetAttributes(directory, name, attributes);
  }
  IoCode GetCurrentDirectory(std::string* directory) override {
    return target_->GetCurrentDirectory(directory);
  }
  IoCode SetCurrentDirectory(const std::string& directory) override {
    return target_->SetCurrentDirectory(directory);
  }

 private:
  Env* target_;
};

// A temporary file that hands every call to another one.
class ForwardingWritableFile : public WritableFile {
 public:
  // Takes ownership; base must not be null, as no method checks it. Because base_ is private, an
  // override goes on to the real file by calling this class's version, such as
  // ForwardingWritableFile::Write.
  explicit ForwardingWritableFile(std::unique_ptr<WritableFile> base) : base_(std::move(base)) {}

  IoCode Write(const char* data, std::size_t n) override { return base_->Write(data, n); }
  IoCode Sync() override { return base_->Sync(); }
  IoCode SetMode(std::uint32_t mode) override { return base_->SetMode(mode); }
  IoCode SetOwner(std::uint32_t owner, std::uint32_t group) override { return base_->SetOwner(owner, group); }
  IoCode SetAttributes(const ExtendedAttributes& attributes) override { return base_->SetAttributes(attributes); }
  IoCode Stat(FileInfo* info) override { return base_->Stat(info); }
  // ForwardingEnv has no rename call, so a double that watches renames does it here.
  IoCode RenameOver(std::string_view target) override { return base_->RenameOver(target); }
  IoCode Remove() override { return base_->Remove(); }
  // Leaves base_ in place: the wrapped file is destroyed with this wrapper, and a call after Close
  // still reaches it.
  IoCode Close() override { return base_->Close(); }

 private:
  std::unique_ptr<WritableFile> base_;
};

// A readable file that hands every call to another one.
class ForwardingReadableFile : public ReadableFile {
 public:
  // Takes ownership as the writable wrapper does: base must be non-null and is destroyed with this
  // object.
  explicit ForwardingReadableFile(std::unique_ptr<ReadableFile> base) : base_(std::move(base)) {}

  IoCode Read(char* buffer, std::size_t n, std::size_t* got) override { return base_->Read(buffer, n, got); }
  // Goes straight to the base's ReadAt, so an override of Read alone misses positioned reads.
  IoCode ReadAt(std::uint64_t offset, char* buffer, std::size_t n, std::size_t* got) override {
    return base_->ReadAt(offset, buffer, n, got);
  }
  // Hands on the base's reference without a copy, so it should not be kept past this wrapper's
  // life.
  const FileInfo& Info() const override { return base_->Info(); }
  IoCode ReadAttributes(ExtendedAttributes* attributes) override { return base_->ReadAttributes(attributes); }
  IoCode Close() override { return base_->Close(); }

 private:
  std::unique_ptr<ReadableFile> base_;
};

}  // namespace kav
