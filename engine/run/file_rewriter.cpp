#include "engine/run/file_rewriter.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "engine/errors.h"
#include "engine/journal/run_journal.h"
#include "engine/run/commit_hand_over.h"
#include "engine/run/file_outcomes.h"
#include "engine/run/line_rewriter.h"
#include "engine/run/line_streamer.h"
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
        out(state, reader, writer, commits, preview),
        streamer(state, window, lines, reader, out),
        intake(env) {}

  TextReader reader;  // SourceFile with SourceBuffer
  TextWriter writer;  // TempFile with TempBuffer
  PreviewScratch preview;
  FileOutcomes outcomes;
  CommitHandOver commits;
  NewText out;
  LineStreamer streamer;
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
                              state.ReplacedInFile > 0 ? FileOutcome::kStopped : FileOutcome::kUnchanged,
                              {}}});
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
  if (state_.SkipBinary) job.step = FileJob::Operation::kRead;
  if (state_.SkipBinary && files.reader.HasNulWithin(kBinaryProbe)) {
    files.outcomes.Add({{path, 0, 0, FileOutcome::kBinary, {}}});
    return;
  }
  RewriteLines(job);
  HandOver(job);
}

void FileRewriter::OpenSource(FileJob& job) {
  Impl& files = *impl_;
  if (files.intake.Open(job.directory.get(), job.name, files.reader)) return;
  std::unique_ptr<ReadableFile> source;
  CheckIo(env_.OpenForRead(*job.directory, job.name, &source), job.path);
  files.reader.Open(std::move(source));
}

// Lines counted ahead go by in bulk, their occurrences added up: while
// counting, where the counters cannot overflow on the way (a run that
// overflows fails at the very line, counting line by line).
bool FileRewriter::CountedAhead(FileJob& job) {
  const MatchPlan& plan = *lines_.Plan();
  return job.simulate && !job.previewing && !state_.ConfirmEach && !plan.MayKeepText() &&
         impl_->reader.CountedFor(plan, &job.counted_total);
}

bool FileRewriter::PassCounted(FileJob& job) {
  std::uint64_t found = 0;
  const std::size_t passed =
      impl_->reader.PassCounted(static_cast<std::size_t>(TicksBeforePump(state_)), &found);
  if (passed == 0) return false;  // the end of the text
  const auto count = static_cast<std::int32_t>(passed);
  if (__builtin_add_overflow(job.line_number, count, &job.line_number)) ThrowIntOverflow();
  lines_.CountFound(static_cast<std::int32_t>(found));
  if (found > 0) job.differs = true;  // counted only where no pair keeps its text
  ProgressTick(state_, window_, count);
  return true;
}

// Lines in which no search text can stand go by together, up to the next
// message pumped: a message may change the options or the pairs, and the
// candidates are then looked for afresh.
bool FileRewriter::PassPlainLines(FileJob& job) {
  Impl& files = *impl_;
  std::string_view passed;
  const std::size_t skipped =
      files.reader.SkipLines(*lines_.Plan(), static_cast<std::size_t>(TicksBeforePump(state_)), &passed);
  if (skipped == 0) return false;
  const auto count = static_cast<std::int32_t>(skipped);
  if (__builtin_add_overflow(job.line_number, count, &job.line_number)) ThrowIntOverflow();
  if (job.writes && files.writer.IsOpen()) {
    job.step = FileJob::Operation::kWrite;
    files.writer.Write(passed);
  }
  ProgressTick(state_, window_, count);
  return true;
}

void FileRewriter::RewriteLines(FileJob& job) {
  RunState& state = state_;
  Impl& files = *impl_;
  bool counted = CountedAhead(job);
  if (counted) counted = job.counted_total <= static_cast<std::uint64_t>(lines_.Counters().Headroom());

  TextLine line;
  // Where candidates stand line after line, looking for lines to pass over
  // costs more than it saves: after each look that passed none, the next
  // look waits twice as many lines, up to kMaxPlainLines.
  constexpr std::int32_t kMaxPlainLines = 64;
  std::int32_t plain_lines = 0;  // lines to read before the next look
  std::int32_t wait = 0;         // lines the next look waits after one that passed none
  for (;;) {
    job.step = FileJob::Operation::kRead;
    if (state.StopRequested) break;
    if (counted) {
      if (!PassCounted(job)) break;
      // A message may have changed the options or the pairs.
      counted = CountedAhead(job);
      continue;
    }
    if (plain_lines > 0) {
      --plain_lines;
    } else {
      if (PassPlainLines(job)) {
        wait = 0;
        continue;
      }
      // An index tells at once: no line is read unlooked at.
      if (!files.reader.Indexed()) {
        plain_lines = wait;
        wait = std::min(2 * wait + 1, kMaxPlainLines);
      }
    }
    if (!files.reader.ReadLine(&line)) break;
    CheckedIncrement(job.line_number);
    if (line.more) {
      files.streamer.Stream(job, line);
      ProgressTick(state, window_);
      continue;
    }
    const RewrittenLine rewritten = lines_.RewriteLine(line.text, job.line_number, job.path);
    const bool changed = rewritten.changed && rewritten.text != line.text;
    job.differs = job.differs || changed;
    job.step = FileJob::Operation::kWrite;
    // After a stop the file is discarded, so nothing more is written.
    if (job.writes && !state.StopRequested) files.out.WriteLine(job, line, rewritten.text, changed);
    ProgressTick(state, window_);
  }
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
  files.commits.Submit(job, files.reader, files.writer, done);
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
