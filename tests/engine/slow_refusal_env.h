// An env whose rename of one file in one directory is refused after a
// while, so that the files behind it are read (and may be committed) before
// its failure comes to light.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/forwarding_env.h"

namespace kav::testing {

// Wraps the default env so that both ways of making a temporary file pass through one check, which
// puts a wrapper around files made in the chosen directory. The wrapper changes only the rename
// onto the chosen name: it waits out the delay and then reports access denied.
class SlowRefusal : public ForwardingEnv {
 public:
  SlowRefusal(std::string directory, std::string name, std::chrono::milliseconds delay)
      : ForwardingEnv(Env::Default()), directory_(std::move(directory)), name_(std::move(name)), delay_(delay) {}
  IoCode CreateTemporary(Directory& directory, std::string_view name,
                         std::unique_ptr<WritableFile>* file) override {
    // The base call is an argument, so it has finished and filled *file before Refuse looks at it.
    return Refuse(directory, file, ForwardingEnv::CreateTemporary(directory, name, file));
  }
  IoCode CreateNamelessTemporary(Directory& directory, std::string_view name,
                                 std::unique_ptr<WritableFile>* file) override {
    return Refuse(directory, file, ForwardingEnv::CreateNamelessTemporary(directory, name, file));
  }

 private:
  IoCode Refuse(Directory& directory, std::unique_ptr<WritableFile>* file, IoCode code) {
    // A failed creation leaves nothing to wrap. Directories are compared as exact text, spelled as
    // Path() gives them.
    if (code == kIoOk && directory.Path() == directory_) {
      *file = std::make_unique<Refusing>(std::move(*file), name_, delay_);
    }
    return code;
  }

  class Refusing : public ForwardingWritableFile {
   public:
    Refusing(std::unique_ptr<WritableFile> base, std::string name, std::chrono::milliseconds delay)
        : ForwardingWritableFile(std::move(base)), name_(std::move(name)), delay_(delay) {}
    IoCode RenameOver(std::string_view target) override {
      if (target != name_) return ForwardingWritableFile::RenameOver(target);
      // The base rename is never called here, so the target keeps its content.
      std::this_thread::sleep_for(delay_);
      return kIoAccessDenied;
    }

   private:
    std::string name_;
    std::chrono::milliseconds delay_;
  };

  std::string directory_;
  std::string name_;
  std::chrono::milliseconds delay_;
};

}  // namespace kav::testing
