// An Env that hands every call to another one, so that a test double
// overrides only the calls it cares about.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/env.h"

namespace kav {

class ForwardingEnv : public Env {
 public:
  explicit ForwardingEnv(Env* target) : target_(target) {}

  Env* target() const { return target_; }

  IoCode OpenForRead(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    return target_->OpenForRead(path, file);
  }
  IoCode CreateFresh(const std::string& path, std::unique_ptr<WritableFile>* file) override {
    return target_->CreateFresh(path, file);
  }
  IoCode RenameOver(const std::string& from, const std::string& to) override {
    return target_->RenameOver(from, to);
  }
  IoCode Remove(const std::string& path) override { return target_->Remove(path); }
  IoCode Stat(const std::string& path, FileInfo* info) override { return target_->Stat(path, info); }
  IoCode SyncDirectory(const std::string& directory) override {
    return target_->SyncDirectory(directory);
  }
  IoCode OpenListing(const std::string& directory, const std::string& pattern,
                     std::uint32_t requested, std::unique_ptr<Listing>* listing) override {
    return target_->OpenListing(directory, pattern, requested, listing);
  }
  IoCode SetAttributes(const std::string& path, std::uint32_t attributes) override {
    return target_->SetAttributes(path, attributes);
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

}  // namespace kav
