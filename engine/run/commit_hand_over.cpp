#include "engine/run/commit_hand_over.h"

#include <utility>

#include "engine/errors.h"
#include "engine/journal/run_journal.h"
#include "engine/run/file_outcomes.h"
#include "engine/run/file_transcoder.h"
#include "engine/run/run_state.h"
#include "engine/run/run_window.h"
#include "engine/text/text_file.h"

namespace kav {

template <typename Call>
void CommitHandOver::Via(Call&& call) {
  try {
    call();
  } catch (const EInOutError& e) {
    failed_ = true;
    outcomes_.ShowFailed(e.Path());
    throw;
  }
}

void CommitHandOver::SetJournal(RunJournal* journal) { commits_.SetJournal(journal); }

void CommitHandOver::BeforeFile(bool wait) {
  failed_ = false;
  Via([&] {
    if (wait) {
      commits_.WaitAll();
    } else {
      commits_.RaiseFailure();
    }
  });
  Deliver();
}

void CommitHandOver::WaitAll() {
  Via([this] { commits_.WaitAll(); });
  Deliver();
}

void CommitHandOver::Deliver() { outcomes_.Deliver(commits_); }

std::unique_ptr<WritableFile> CommitHandOver::CreateTemp(FileJob& job) {
  const FileJob::Operation was = job.step;
  // The name is an earlier file's until its commit is done, and may be
  // another run's for a while.
  Via([&] { commits_.WaitForDirectory(job.dir_part); });
  job.step = FileJob::Operation::kCreateTemp;
  std::unique_ptr<WritableFile> temp;
  IoCode code = CreateTemporaryWaiting(env_, *job.directory, kTempFileName, &temp, [&] {
    PumpOneMessage(window_);
    return state_.StopRequested;
  });
  if (code == kIoInUse && state_.StopRequested) throw StoppedWaiting();
  CheckIo(code, job.path);
  job.step = was;
  return temp;
}

void CommitHandOver::Submit(FileJob& job, TextReader& reader, TextWriter& writer, const FileTranscoder& transcoder,
                            PendingFile& done) {
  CommitQueue::Target target;
  target.dir = job.directory;
  target.directory = job.dir_part;
  target.name = job.name;
  target.path = job.path;
  target.source = transcoder.SourceInfo(reader);
  // Clearing the bit added the owner's write bit, and only that.
  target.mode_before = job.cleared_read_only ? target.source.mode & ~std::uint32_t{0200} : target.source.mode;
  // What belongs to the file goes with its new text.
  job.step = FileJob::Operation::kReadAttributes;
  CheckIo(reader.File().ReadAttributes(&target.attributes), job.path);
  job.step = FileJob::Operation::kCopy;
  reader.CopyTail(writer);
  job.step = FileJob::Operation::kClose;
  reader.Close();
  spare_text_.clear();  // a hand-over refused by an earlier failure kept its text
  std::unique_ptr<WritableFile> temp = writer.Release(&spare_text_);
  target.new_size = writer.Size();
  target.new_crc = writer.Crc();
  if (transcoder.Decoded()) transcoder.Encode(job.path, &spare_text_, &target.new_size, &target.new_crc);
  Via([&] { done.commit = commits_.Submit(std::move(target), std::move(temp), &spare_text_); });
}

void CommitHandOver::Finish() {
  Via([this] { commits_.Finish(); });
  Deliver();
  outcomes_.ForgetFailed();
}

void CommitHandOver::FinishAfterFailure() {
  // Every commit is done once this returns or raises: all outcomes are known.
  try {
    Via([this] { commits_.FinishAfterFailure(); });
  } catch (...) {
    Deliver();
    outcomes_.ForgetFailed();
    throw;
  }
  Deliver();
  outcomes_.ForgetFailed();
}

}  // namespace kav
