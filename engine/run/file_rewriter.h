// Rewrites one text file in place: line by line through the line rewriter,
// into the temporary file "_KAVTMP_.$$$" of the file's directory, which then
// replaces the file in one atomic step. Only reads in simulate mode.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/commit/replace_file.h"
#include "engine/run/file_job.h"
#include "engine/run/preview_scratch.h"

namespace kav {

struct RunState;
class RunWindow;
class LineRewriter;
class Env;
class Directory;
struct FileInfo;
class RunJournal;
class RunReport;
struct FailureInfo;
struct TextLine;
class DiffText;

class FileRewriter {
 public:
  // Each file handed to ProcessFile is reported to `report` (or to one of
  // its own) with what became of it, once that is known: in the order the
  // files were handed over, at the latest by Finish or FinishAfterFailure.
  FileRewriter(RunState& state, RunWindow& window, Env& env, LineRewriter& lines,
               RunReport* report = nullptr);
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
  // created only for a file that changes. With RunState::SkipBinary, a file
  // with a NUL in its first kBinaryProbe bytes is only reported (kBinary).
  // When a commit's failure is raised, the labels show that file and the
  // counts up to it, as if it had failed while in hand.
  // The file is the entry `path` names in `directory`, which was opened
  // from the path's directory part: every operation on it goes through
  // that handle. Only the very file that was read is replaced: one changed
  // or replaced meanwhile is left as it now is, and the commit fails
  // ("File changed during the run").
  // `cleared_read_only`: the run cleared the file's read-only bit before, so
  // an undo sets it again.
  void ProcessFile(const std::shared_ptr<Directory>& directory, const std::string& path,
                   bool cleared_read_only = false);
  // The same, opening the directory of `path` first.
  void ProcessFile(const std::string& path);

  // The walker names the files it will hand over next, in order: with
  // RunState::ReadAhead and no confirmation, they are opened and read
  // meanwhile on a second thread. The files are still handled one by one,
  // in the order they are handed over.
  bool ReadsAhead() const;
  void WillProcess(const std::shared_ptr<Directory>& directory, const std::string& name);
  // Takes the file `name` of `directory`, the next to be handled, over from
  // the reading thread ahead of its turn, for its facts (*info); false when
  // it was not read ahead: it is then opened in its turn.
  bool TakeAhead(const std::shared_ptr<Directory>& directory, const std::string& name, FileInfo* info);
  // Forgets the files named: what they hold may change before they come
  // (a question is about to be asked).
  void DropReadAhead();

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

  // Keeps each file replaced from now on in `journal` (null: none); called
  // between runs.
  void SetJournal(RunJournal* journal);

  // In simulate mode, hands each file that would change to `preview`: its
  // path, its text as it is and the text a real run would give it, both
  // read by offset. The new text is held as a real run holds it, in memory
  // up to a bound and then in a scratch file outside the tree, so a preview
  // takes bounded memory whatever the file.
  using Preview = PreviewScratch::Preview;
  void SetPreview(Preview preview) { preview_ = std::move(preview); }

  // Files of this run with at least one replacement that were handed over
  // to be rewritten (or, when simulating, would have been); their commits
  // may still fail. Reset by ResetRunCounts().
  std::int64_t FilesChanged() const { return files_changed_; }
  void ResetRunCounts() { files_changed_ = 0; }

 private:
  // ProcessFile from the opening of the file on; `step` tells what is done.
  void Rewrite(const std::shared_ptr<Directory>& directory, const std::string& path, bool cleared_read_only,
               FileJob::Operation& step);
  // Reports the file in hand as left as it was, after a failure.
  void NoteDropped(const std::string& path, FailureInfo failure);
  // Takes the file over from the reading thread, or opens it.
  void OpenSource(FileJob& job);
  // Hands the file's outcome over: the preview, the file closed unchanged,
  // or its commit.
  void HandOver(FileJob& job);
  void CloseUnchanged(FileJob& job);

  struct Impl;

  RunState& state_;
  RunWindow& window_;
  Env& env_;
  LineRewriter& lines_;
  std::int64_t files_changed_ = 0;
  Preview preview_;
  std::unique_ptr<Impl> impl_;  // the two text files and the parts that work on them
};

}  // namespace kav
