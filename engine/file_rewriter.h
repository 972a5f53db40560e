// Rewrites one text file in place: line by line through the line rewriter,
// into the temporary file "_KAVTMP_.$$$" of the file's directory, which then
// replaces the file in one atomic step. Only reads in simulate mode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kav {

struct RunState;
class RunWindow;
class LineRewriter;
class Env;

inline constexpr std::string_view kTempFileName = "_KAVTMP_.$$$";

// The path up to and including its last '/', or "" when it holds none.
std::string SplitPath(std::string_view path);

class FileRewriter {
 public:
  FileRewriter(RunState& state, RunWindow& window, Env& env, LineRewriter& lines);
  ~FileRewriter();
  FileRewriter(const FileRewriter&) = delete;
  FileRewriter& operator=(const FileRewriter&) = delete;

  // Raises EInOutError when a file operation fails; the file at path is then
  // left as it was and no temporary file remains. The one exception is the
  // sync of a directory after its renames (see SyncDirectories): when it
  // fails, the files have already been replaced, and the error says their
  // new entries may not be on disk yet.
  // A file with nothing to replace is only read: the temporary file is
  // created at the first replacement.
  void ProcessFile(const std::string& path);

  // Puts the renames made so far on disk. The directory of a rewritten file
  // is synced once, when the rewriter moves on to another directory or when
  // this is called: a run calls it once its walk is over. Until then a crash
  // leaves each file either as it was or completely rewritten.
  void SyncDirectories();
  // The same after a failure: errors are ignored, the first one is reported.
  void SyncDirectoriesQuietly();

  // Files of this run with at least one replacement that were (or, when
  // simulating, would have been) rewritten. Reset by ResetRunCounts().
  std::int64_t FilesChanged() const { return files_changed_; }
  void ResetRunCounts() { files_changed_ = 0; }

 private:
  struct Impl;
  RunState& state_;
  RunWindow& window_;
  Env& env_;
  LineRewriter& lines_;
  std::int64_t files_changed_ = 0;
  std::string unsynced_directory_;  // holds renames not yet on disk
  bool has_unsynced_ = false;
  Impl* impl_;  // the two text files and their buffers, set aside once
};

}  // namespace kav
