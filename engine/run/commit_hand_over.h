// Hands a rewritten file to the commits, which write its new text, sync it
// and rename it over the file in the background while the next files are
// read. A commit's failure is raised by a later call, and the labels then
// show that file as if it had failed while in hand.
#pragma once

#include <memory>
#include <string>

#include "engine/commit/commit_queue.h"
#include "engine/run/file_job.h"

namespace kav {

struct RunState;
class RunWindow;
class RunJournal;
class TextReader;
class TextWriter;
class FileOutcomes;
class FileTranscoder;
struct PendingFile;

// The run was stopped while the temporary name was held by another run.
struct StoppedWaiting {};

class CommitHandOver {
 public:
  CommitHandOver(RunState& state, RunWindow& window, Env& env, FileOutcomes& outcomes)
      : state_(state), window_(window), env_(env), outcomes_(outcomes), commits_(env) {}
  CommitHandOver(const CommitHandOver&) = delete;
  CommitHandOver& operator=(const CommitHandOver&) = delete;

  // Keeps each file replaced from now on in `journal` (null: none).
  void SetJournal(RunJournal* journal);

  // Before the next file is in hand: raises an earlier file's failure; with
  // `wait`, once every commit handed over is done.
  void BeforeFile(bool wait);
  // Lets every commit handed over finish and raises a failure.
  void WaitAll();
  // Whether the failure in flight came from an earlier file's commit.
  bool Failed() const { return failed_; }

  // Creates the temporary file the new text of `job` goes in, once no
  // earlier commit of its directory holds the name; while another run holds
  // it, waits with messages let through, and raises StoppedWaiting when the
  // run is stopped meanwhile.
  std::unique_ptr<WritableFile> CreateTemp(FileJob& job);
  // Hands over the new text in `writer` (the rest of the file copied from
  // `reader`, which is then closed) to replace the file of `job`; `done`
  // gets the commit's number.
  void Submit(FileJob& job, TextReader& reader, TextWriter& writer, const FileTranscoder& transcoder,
              PendingFile& done);

  // Reports the files whose outcome is known.
  void Deliver();
  // Waits for the last commit and puts the renames on disk.
  void Finish();
  // The same after a failure: a commit's failure not raised yet is raised.
  void FinishAfterFailure();

 private:
  // Runs a call of the commit queue; a failure it raises is shown as that
  // file's before it goes on.
  template <typename Call>
  void Via(Call&& call);

  RunState& state_;
  RunWindow& window_;
  Env& env_;
  FileOutcomes& outcomes_;
  std::string spare_text_;  // room for the next text kept in memory
  CommitQueue commits_;
  bool failed_ = false;
};

}  // namespace kav
