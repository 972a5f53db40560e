// Rewrites one text file in place: line by line through the line rewriter,
// into the temporary file "_KAVTMP_.$$$" of the file's directory, which then
// replaces the file in one atomic step. Only reads in simulate mode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kav {

struct RunState;
class RunWindow;
class LineRewriter;
class Env;
class Directory;

inline constexpr std::string_view kTempFileName = "_KAVTMP_.$$$";

// The path up to and including its last separator ('/'; on Windows also
// '\\'), or "" when it holds none.
std::string SplitPath(std::string_view path);

class FileRewriter {
 public:
  FileRewriter(RunState& state, RunWindow& window, Env& env, LineRewriter& lines);
  ~FileRewriter();
  FileRewriter(const FileRewriter&) = delete;
  FileRewriter& operator=(const FileRewriter&) = delete;

  // Raises EInOutError when a file operation fails; the file at path is then
  // left as it was and no temporary file remains. A file's commit (writing
  // the new text, syncing it, renaming it over the file) is done in the
  // background while the next files are read, so its failure is raised by a
  // later call: the next ProcessFile, WaitForCommits or Finish. A failure is
  // raised once and names its file (EInOutError::Path); that file is left as
  // it was, and so are those handed over after it whose commit had not begun.
  // A file with nothing to replace is only read: the temporary file is
  // created only for a file that changes.
  // The file is the entry `path` names in `directory`, which was opened
  // from the path's directory part: every operation on it goes through
  // that handle. Only the very file that was read is replaced: one changed
  // or replaced meanwhile is left as it now is, and the commit fails
  // ("File changed during the run").
  void ProcessFile(const std::shared_ptr<Directory>& directory, const std::string& path);
  // The same, opening the directory of `path` first.
  void ProcessFile(const std::string& path);

  // Lets every commit handed over finish and raises a failure: a question
  // about the next file is asked only once the earlier files are done.
  void WaitForCommits();

  // Ends a run: waits for the last commit and puts the renames on disk. The
  // directory of a rewritten file is synced once, when the commits move on
  // to another directory or here; until then a crash leaves each file either
  // as it was or completely rewritten. When the sync of a directory fails,
  // its files have already been replaced, and the error says their new
  // entries may not be on disk yet.
  void Finish();
  // The same after a failure: the renames go to disk whatever fails; a
  // commit's failure not raised yet is raised, since it came first.
  void FinishAfterFailure();

  // Files of this run with at least one replacement that were (or, when
  // simulating, would have been) rewritten. Reset by ResetRunCounts().
  std::int64_t FilesChanged() const { return files_changed_; }
  void ResetRunCounts() { files_changed_ = 0; }

 private:
  void Rewrite(const std::shared_ptr<Directory>& directory, const std::string& path);

  struct Impl;
  RunState& state_;
  RunWindow& window_;
  Env& env_;
  LineRewriter& lines_;
  std::int64_t files_changed_ = 0;
  Impl* impl_;  // the two text files, their buffers and the commits
};

}  // namespace kav
