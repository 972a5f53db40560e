#include "engine/run/file_rewriter.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "engine/errors.h"
#include "engine/journal/run_journal.h"
#include "engine/run/commit_hand_over.h"
#include "engine/run/file_outcomes.h"
#include "engine/run/file_transcoder.h"
#include "engine/run/line_rewriter.h"
#include "engine/run/line_loop.h"
#include "engine/run/new_text.h"
#include "engine/run/preview_scratch.h"
#include "engine/run/read_ahead_intake.h"
#include "engine/run/run_state.h"
#include "engine/run/run_report.h"
#include "engine/run/run_summary.h"
#include "engine/run/run_window.h"
#include "engine/text/text_file.h"
#include "platform/env.h"

namespace kav {

struct FileRewriter::Impl {
  Impl(RunState& state, RunWindow& window, Env& env, LineRewriter& lines, RunReport* report)
      : preview(env),
        outcomes(state, window, report),
        commits(state, window, env, outcomes),
        out(state, reader, writer, transcoder, commits, preview),
        loop(state, window, lines, reader, out),
        intake(env) {}

  TextReader reader;  // SourceFile with SourceBuffer
  TextWriter writer;  // TempFile with TempBuffer
  FileTranscoder transcoder;  // the file's encoding, when not UTF-8
  PreviewScratch preview;
  FileOutcomes outcomes;
  CommitHandOver commits;
  NewText out;
  LineLoop loop;
  // The next files, read on another thread.
  ReadAheadIntake intake;
};

namespace {

// Whatever way ProcessFile is left before its commit is handed over, both
// files are released and a temporary file it made is removed; the file
// itself was only read. A preview's scratch file goes with them.
class FilesGuard {
 public:
  FilesGuard(TextReader& reader, TextWriter& writer, PreviewScratch& preview)
      : reader_(reader), writer_(writer), preview_(preview) {}
  FilesGuard(const FilesGuard&) = delete;
  FilesGuard& operator=(const FilesGuard&) = delete;
  ~FilesGuard() {
    writer_.Discard();
    reader_.Discard();
    preview_.Discard();
  }

 private:
  TextReader& reader_;
  TextWriter& writer_;
  PreviewScratch& preview_;
};

}  // namespace

FileRewriter::FileRewriter(RunState& state, RunWindow& window, Env& env, LineRewriter& lines,
                           RunReport* report)
    : state_(state),
      window_(window),
      env_(env),
      lines_(lines),
      impl_(std::make_unique<Impl>(state, window, env, lines, report)) {}

FileRewriter::~FileRewriter() = default;

void FileRewriter::WaitForCommits() { impl_->commits.WaitAll(); }

void FileRewriter::ProcessFile(const std::string& path) {
  std::string directory = SplitPath(path);
  if (directory.empty()) directory = ".";
  std::shared_ptr<Directory> dir;
  CheckIo(env_.OpenDirectory(directory, &dir), path);
  ProcessFile(dir, path);
}

void FileRewriter::SetJournal(RunJournal* journal) {
  impl_->commits.SetJournal(journal);
  // Only the journal records a new text's checksum.
  impl_->writer.SetChecksum(journal != nullptr);
}

// Only a count: there the scan is the whole work. A rewrite waits on its
// commits, and the memory the files read ahead would take serves them
// better.
// Pattern pairs are matched only here.
bool FileRewriter::ReadsAhead() const {
  return state_.ReadAhead && !state_.ConfirmEach && state_.SimulateOnly && state_.Patterns == nullptr;
}

void FileRewriter::WillProcess(const std::shared_ptr<Directory>& directory, const std::string& name) {
  if (!ReadsAhead()) return;
  // The lines are counted there too, unless the new text is shown.
  impl_->intake.Want(lines_.Plan(), !preview_, directory, name);
}

bool FileRewriter::TakeAhead(const std::shared_ptr<Directory>& directory, const std::string& name,
                             FileInfo* info) {
  return impl_->intake.TakeEarly(directory, name, info);
}

void FileRewriter::DropReadAhead() { impl_->intake.Drop(); }

void FileRewriter::ProcessFile(const std::shared_ptr<Directory>& directory, const std::string& path,
                               bool cleared_read_only) {
  RunState& state = state_;
  Impl& files = *impl_;
  // An earlier file failed to commit: the run ends there. Before questions
  // about this file are asked, that earlier file must be done.
  files.commits.BeforeFile(state.ConfirmEach);

  state.ReplacedInFile = 0;
  state.FoundInFile = 0;
  window_.SetLabelText(RunLabel::LFileName, path);
  window_.ShowCounter(RunLabel::LNbReplacedInFile, 0);
  window_.ShowCounter(RunLabel::LNBFoundInFile, 0);
  PumpOneMessage(window_);

  // The step under way, named in a failure's report.
  FileJob::Operation step = FileJob::Operation::kOpen;
  try {
    Rewrite(directory, path, cleared_read_only, step);
  } catch (const StoppedWaiting&) {
    // Left untouched, as a stop leaves the file in hand.
    files.outcomes.Add({{path, state.FoundInFile, state.ReplacedInFile,
                         state.ReplacedInFile > 0 ? FileOutcome::kStopped : FileOutcome::kUnchanged, {}}});
  } catch (EInOutError& e) {
    // Reading and writing the file in hand: it is the one that failed,
    // unless an earlier file's commit failed meanwhile.
    if (!files.commits.Failed()) e.SetPlace(path, FileJob::OperationText(step));
    NoteDropped(path, FailureInfo{e.Path(), e.Operation(), e.what(), e.Code()});
    throw;
  } catch (const std::exception& e) {
    NoteDropped(path, FailureInfo{path, {}, e.what(), 0});
    throw;
  } catch (...) {
    NoteDropped(path, FailureInfo{});
    throw;
  }
  impl_->commits.Deliver();
}

// The file in hand is left as it was: it failed itself (with `failure`), or
// an earlier file's failure ended the run while it was in hand.
void FileRewriter::NoteDropped(const std::string& path, FailureInfo failure) {
  FileEvent event{path, state_.FoundInFile, state_.ReplacedInFile, FileOutcome::kDropped, {}};
  if (!impl_->commits.Failed()) {
    event.outcome = FileOutcome::kFailed;
    event.failure = std::move(failure);
  }
  impl_->outcomes.Add({std::move(event)});
}

void FileRewriter::Rewrite(const std::shared_ptr<Directory>& directory, const std::string& path,
                           bool cleared_read_only, FileJob::Operation& step) {
  Impl& files = *impl_;
  const bool simulate = state_.SimulateOnly;
  FileJob job(directory, path, cleared_read_only, step, simulate, simulate && preview_);
  OpenSource(job);
  // Pattern pairs take a line whole; literal pairs take a long one as a stream.
  files.reader.SetPieces(!lines_.TakesWholeLines());
  FilesGuard guard(files.reader, files.writer, files.preview);
  job.step = FileJob::Operation::kRead;
  files.transcoder.Take(files.reader, state_.Encodings);
  if (state_.SkipBinary && files.reader.HasNulWithin(kBinaryProbe)) {
    files.outcomes.Add({{path, 0, 0, FileOutcome::kBinary, {}}});
    return;
  }
  files.loop.Run(job);
  HandOver(job);
}

void FileRewriter::OpenSource(FileJob& job) {
  Impl& files = *impl_;
  if (files.intake.Open(job.directory.get(), job.name, files.reader)) return;
  std::unique_ptr<ReadableFile> source;
  CheckIo(env_.OpenForRead(*job.directory, job.name, &source), job.path);
  files.reader.Open(std::move(source));
}

void FileRewriter::HandOver(FileJob& job) {
  RunState& state = state_;
  Impl& files = *impl_;
  const bool commit = !state.StopRequested && state.ReplacedInFile >= 1;
  if (job.previewing && commit && job.differs) files.preview.Show(job, files.reader, files.writer, preview_);
  PendingFile done{{job.path, state.FoundInFile, state.ReplacedInFile, FileOutcome::kUnchanged, {}},
                   0, state.TotalFound, state.TotalReplaced};
  if (state.StopRequested && state.ReplacedInFile >= 1) done.event.outcome = FileOutcome::kStopped;
  if (job.simulate || !commit || !files.writer.IsOpen()) {
    CloseUnchanged(job);
    if (job.simulate && commit && job.differs) {
      ++files_changed_;
      done.event.outcome = FileOutcome::kWouldCommit;
    }
    files.outcomes.Add(std::move(done));
    return;
  }
  files.commits.Submit(job, files.reader, files.writer, files.transcoder, done);
  files.outcomes.Add(std::move(done));
  ++files_changed_;
}

void FileRewriter::CloseUnchanged(FileJob& job) {
  Impl& files = *impl_;
  job.step = FileJob::Operation::kClose;
  files.intake.Close(files.reader);
  job.step = FileJob::Operation::kRemoveTemp;
  CheckIo(files.writer.Abandon(), job.path);
}

void FileRewriter::Finish() { impl_->commits.Finish(); }

void FileRewriter::FinishAfterFailure() { impl_->commits.FinishAfterFailure(); }

}  // namespace kav
