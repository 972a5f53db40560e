// What the window's preview shows: the unified diff a run would make, as
// kav-cli --diff prints it for the same run, kept in scratch space outside
// every tree so that a diff of any size takes bounded memory, with where
// each file's part begins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace kav::window {

// How much of the diff the preview's view shows at most.
inline constexpr std::uint64_t kPreviewShown = std::uint64_t{64} << 20;

class PreviewText {
 public:
  explicit PreviewText(Env& env);
  ~PreviewText();
  PreviewText(const PreviewText&) = delete;
  PreviewText& operator=(const PreviewText&) = delete;

  struct FilePart {
    std::string name;      // as the diff names it
    std::uint64_t offset;  // where its part begins in the diff
    std::int64_t line;     // the line it begins on, from 0
  };

  // The run's changes: a file's part begins, then its bytes. Raise
  // EInOutError when the scratch space cannot be had or written.
  void BeginFile(std::string name);
  void Append(std::string_view piece);

  // Done writing: what follows reads.
  std::uint64_t Size() const { return size_; }
  const std::vector<FilePart>& Files() const { return files_; }
  // The first `limit` bytes of the diff (all when shorter).
  std::string Head(std::uint64_t limit);
  // Writes the whole diff as the file `name` (engine/commit/save_file.h);
  // raises EFCreateError or EWriteError as Save to file does.
  void SaveTo(const std::string& name);

 private:
  void Flush();
  std::string ReadRange(std::uint64_t offset, std::size_t n);

  Env& env_;
  std::unique_ptr<WritableFile> writer_;
  std::unique_ptr<ReadableFile> reader_;
  std::string pending_;  // written to the scratch space a buffer at a time
  std::uint64_t size_ = 0;
  std::int64_t lines_ = 0;
  std::vector<FilePart> files_;
};

// The name a file of the run bears in the diff: its path relative to the
// folder of the directory box, as kav-cli --diff names it when run there.
std::string PreviewName(const std::string& path, const std::string& top);

// What the view says below the diff when it shows only a part of it; ""
// when it shows it all.
std::string PreviewMoreText(std::uint64_t size, std::uint64_t shown);

}  // namespace kav::window
