#include "engine/commit/commit_queue.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "engine/errors.h"
#include "platform/worker_thread.h"

namespace kav {
namespace {

constexpr std::uint64_t kNoFailure = std::numeric_limits<std::uint64_t>::max();

}  // namespace

CommitQueue::CommitQueue(Env& env) : env_(env), drop_above_(kNoFailure) {}

CommitQueue::~CommitQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool CommitQueue::Idle() const { return waiting_.empty() && busy_directories_.empty(); }

bool CommitQueue::Busy(const std::string& directory) const {
  return std::find(busy_directories_.begin(), busy_directories_.end(), directory) !=
         busy_directories_.end();
}

bool CommitQueue::Waiting(std::deque<Job>::const_iterator end, const std::string& directory) const {
  return std::any_of(waiting_.begin(), end, [&](const Job& job) { return job.target.directory == directory; });
}

bool CommitQueue::DirectoryIdle(const std::string& directory) const {
  return !Busy(directory) && !Waiting(waiting_.end(), directory);
}

void CommitQueue::Raise(std::unique_lock<std::mutex>& lock) {
  IoCode failure = std::exchange(failure_, kIoOk);
  std::string path = std::move(failure_path_);
  std::string operation = failure_operation_;
  lock.unlock();
  if (failure != kIoOk) throw EInOutError(failure, std::move(path), std::move(operation));
}

void CommitQueue::RaiseFailure() {
  std::unique_lock<std::mutex> lock(mutex_);
  Raise(lock);
}

void CommitQueue::WaitAll() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return failure_ != kIoOk || Idle(); });
  Raise(lock);
}

void CommitQueue::WaitForDirectory(const std::string& directory) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return failure_ != kIoOk || DirectoryIdle(directory); });
  Raise(lock);
}

void CommitQueue::Enqueue(Job job) {
  job.number = ++handed_over_;
  job.bytes = job.text.capacity();
  bytes_ += job.bytes;
  if (job.temp) ++open_temps_;
  waiting_.push_back(std::move(job));
  while (workers_.size() < static_cast<std::size_t>(kCommitThreads)) {
    workers_.push_back(StartWorkerThread([this] { Work(); }));
  }
  changed_.notify_all();
}

void CommitQueue::QueueDirectorySync() {
  if (!unsynced_) return;
  Job job;
  job.sync_only = true;
  job.target.dir = std::move(unsynced_);
  job.target.directory = unsynced_directory_;
  unsynced_.reset();
  Enqueue(std::move(job));
}

std::uint64_t CommitQueue::Submit(Target target, std::unique_ptr<WritableFile> temp,
                                  std::string* text) {
  OriginalKeeper* journal;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    journal = journal_;
  }
  KeptOriginal kept;
  IoCode keep_code = kIoOk;
  if (journal) {
    keep_code = journal->Keep(*target.dir, target.name, target.path, target.source, target.new_size,
                              target.new_crc, target.mode_before, &kept);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  const std::size_t bytes = text->empty() ? 0 : text->capacity();
  changed_.wait(lock, [&] {
    if (failure_ != kIoOk) return true;
    if (waiting_.size() + busy_directories_.size() >= kCommitJobs) return false;
    if (temp && open_temps_ >= kCommitThreads) return false;
    return bytes_ == 0 || bytes_ + bytes <= kCommitMemory;
  });
  if (failure_ != kIoOk) {
    // Not taken: the file stays as it was, and the name is given back.
    if (temp) (void)temp->Remove();  // the failure raised is what counts
    if (kept.number != 0) journal->Dropped(kept);
    Raise(lock);
  }
  if (unsynced_ && unsynced_directory_ != target.directory) QueueDirectorySync();
  unsynced_ = target.dir;
  unsynced_directory_ = target.directory;

  Job job;
  job.target = std::move(target);
  job.temp = std::move(temp);
  job.kept = kept;
  job.keep_code = keep_code;
  // A text that went on in the temporary file leaves its room with the
  // caller.
  if (!text->empty()) {
    job.text.swap(*text);
    if (!spare_texts_.empty()) {
      text->swap(spare_texts_.back());
      spare_texts_.pop_back();
      spare_bytes_ -= text->capacity();
    }
  }
  Enqueue(std::move(job));
  return handed_over_;
}

bool CommitQueue::TakeResult(std::uint64_t number, CommitResult* result) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto done = results_.find(number);
  if (done == results_.end()) return false;
  *result = done->second;
  results_.erase(done);
  return true;
}

void CommitQueue::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The first waiting job whose directory has no commit under way or
    // waiting before it.
    auto next = waiting_.begin();
    while (next != waiting_.end() && (Busy(next->target.directory) || Waiting(next, next->target.directory))) ++next;
    if (next == waiting_.end()) {
      // Every commit handed over is done before the queue closes.
      if (quit_ && waiting_.empty()) return;
      changed_.wait(lock);
      continue;
    }
    Job job = std::move(*next);
    waiting_.erase(next);
    const bool had_temp = job.temp != nullptr;
    busy_directories_.push_back(job.target.directory);
    // A file handed over after one that failed is left as it was; the
    // renames made are synced all the same.
    const bool drop = !job.sync_only && job.number > drop_above_;
    OriginalKeeper* const journal = journal_;
    lock.unlock();

    IoCode code = kIoOk;
    const char* operation = "";
    if (job.sync_only) {
      code = env_.SyncDirectory(*job.target.dir);
      operation = "sync directory";
    } else if (drop) {
      if (job.temp) {
        // Left as it was, like the file: a leftover a later run replaces.
        (void)job.temp->Remove();  // the failure before it is what is reported
        (void)job.temp->Close();
        job.temp.reset();
      }
      if (journal && job.kept.number != 0) journal->Dropped(job.kept);
    } else {
      code = Commit(job, journal, &operation);
    }

    lock.lock();
    busy_directories_.erase(
        std::find(busy_directories_.begin(), busy_directories_.end(), job.target.directory));
    bytes_ -= job.bytes;
    if (had_temp) --open_temps_;
    if (code != kIoOk) {
      if (drop_above_ == kNoFailure) drop_above_ = job.number;
      if (!quiet_ && failure_ == kIoOk) {
        failure_ = code;
        failure_path_ = job.sync_only ? job.target.directory : job.target.path;
        failure_operation_ = operation;
      }
    }
    if (!job.sync_only) {
      results_[job.number] = drop ? CommitResult{CommitStatus::kDropped}
                             : code != kIoOk ? CommitResult{CommitStatus::kFailed, code, operation}
                                             : CommitResult{};
    }
    if (!job.sync_only && bytes_ + spare_bytes_ + job.text.capacity() <= kCommitMemory) {
      job.text.clear();
      spare_bytes_ += job.text.capacity();
      spare_texts_.push_back(std::move(job.text));
    }
    changed_.notify_all();
  }
}

void CommitQueue::SetJournal(OriginalKeeper* journal) {
  std::lock_guard<std::mutex> lock(mutex_);
  journal_ = journal;
}

IoCode CommitQueue::Commit(Job& job, OriginalKeeper* journal, const char** operation) {
  const Target& target = job.target;
  std::unique_ptr<WritableFile> temp = std::move(job.temp);
  IoCode code = kIoOk;
  // Names the step about to be taken, so a failure says which it was.
  auto step = [&](const char* name) {
    if (code == kIoOk) *operation = name;
    return code == kIoOk;
  };
  if (job.keep_code != kIoOk && step("keep the original for undo")) code = job.keep_code;
  if (!temp && step("create the temporary file")) {
    code = CreateTemporaryWaiting(env_, *target.dir, kTempFileName, &temp, [] { return false; });
  }
  if (!job.text.empty() && step("write")) code = temp->Write(job.text.data(), job.text.size());
  if (code != kIoOk) {
    DiscardTemporary(std::move(temp));
    return code;
  }

  const FileMetadata metadata{target.source.mode, target.source.owner, target.source.group, &target.attributes};
  const bool kept = journal && job.kept.number != 0;
  ReplaceSteps steps;
  steps.metadata = &metadata;
  steps.expected = &target.source;
  steps.keep_bits_changed_since = true;
  // The original, kept as the commit was handed over, is on disk before its
  // name is taken; if it cannot be, the file stays as it is.
  if (kept) {
    steps.before_rename = [&](WritableFile& made_file) {
      *operation = "keep the original for undo";
      IoCode durable = journal->Durable(job.kept);
      FileInfo made;
      if (durable == kIoOk) durable = made_file.Stat(&made);
      if (durable == kIoOk) journal->Made(job.kept, made);
      return durable;
    };
  }
  code = FinishReplace(*target.dir, target.name, std::move(temp), env_, steps, operation);
  if (kept && code != kIoOk) journal->Dropped(job.kept);
  return code;
}

void CommitQueue::WaitIdleAndReset(std::unique_lock<std::mutex>& lock) {
  QueueDirectorySync();
  changed_.wait(lock, [this] { return Idle(); });
  drop_above_ = kNoFailure;
}

void CommitQueue::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitIdleAndReset(lock);
  Raise(lock);
}

void CommitQueue::FinishAfterFailure() {
  std::unique_lock<std::mutex> lock(mutex_);
  const IoCode earlier = std::exchange(failure_, kIoOk);
  std::string path = std::move(failure_path_);
  std::string operation = failure_operation_;
  quiet_ = true;
  WaitIdleAndReset(lock);
  quiet_ = false;
  lock.unlock();
  if (earlier != kIoOk) throw EInOutError(earlier, std::move(path), std::move(operation));
}

}  // namespace kav
