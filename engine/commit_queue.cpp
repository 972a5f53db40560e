/*
 * Files are replaced on worker threads while the caller goes on: Submit hands over a job, Work
 * picks it from the waiting list, and Commit does the file operations without the lock. One mutex
 * guards the shared state, and one condition variable wakes workers and callers alike. Jobs of one
 * directory run one at a time in the order given, and a directory's sync is a job in the same
 * queue, so it follows the renames before it. A failure is kept until a later call raises it;
 * commits numbered after it are dropped until the queue is drained and reset.
 */
#include "engine/commit_queue.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/errors.h"
#include "platform/worker_thread.h"

namespace kav {
namespace {

// No job number exceeds this value, so nothing is dropped while drop_above_ holds it.
constexpr std::uint64_t kNoFailure = std::numeric_limits<std::uint64_t>::max();

}  // namespace

CommitQueue::CommitQueue(Env& env) : env_(env), drop_above_(kNoFailure) {}

// Jobs already handed over are still carried out, since workers leave only once nothing waits. A
// failure still held is not raised.
CommitQueue::~CommitQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

// Both lists count: a job under way has already left waiting_.
bool CommitQueue::Idle() const { return waiting_.empty() && busy_directories_.empty(); }

bool CommitQueue::Busy(const std::string& directory) const {
  return std::find(busy_directories_.begin(), busy_directories_.end(), directory) !=
         busy_directories_.end();
}

// `end` is exclusive. Work passes a job's own position to ask about earlier jobs only;
// DirectoryIdle passes the end of the list.
bool CommitQueue::Waiting(std::deque<Job>::const_iterator end, const std::string& directory) const {
  return std::any_of(waiting_.begin(), end, [&](const Job& job) { return job.directory == directory; });
}

bool CommitQueue::DirectoryIdle(const std::string& directory) const {
  return !Busy(directory) && !Waiting(waiting_.end(), directory);
}

// Takes the failure out, so it is raised once, and releases the lock whether or not it throws.
// drop_above_ stays set, so later commits are still dropped after the caller has caught the
// exception.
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
  // A failure ends the wait early, so other jobs may still be running when it is raised.
  changed_.wait(lock, [this] { return failure_ != kIoOk || Idle(); });
  Raise(lock);
}

void CommitQueue::WaitForDirectory(const std::string& directory) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return failure_ != kIoOk || DirectoryIdle(directory); });
  Raise(lock);
}

// The caller holds mutex_. Workers start with the first job, and each blocks on the mutex until
// the caller lets go. Memory is counted by capacity, and the figure is kept in the job so that
// Work subtracts exactly what was added.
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

// One sync covers the commits made to a directory since its last one. Keeping the directory's
// order in Work is what places it after their renames.
void CommitQueue::QueueDirectorySync() {
  if (!has_unsynced_) return;
  has_unsynced_ = false;
  Job job;
  job.sync_only = true;
  job.directory = unsynced_directory_;
  Enqueue(std::move(job));
}

std::uint64_t CommitQueue::Submit(const std::string& path, const std::string& temp_path,
                                  const std::string& directory, std::unique_ptr<WritableFile> temp,
                                  std::string* text) {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::size_t bytes = text->empty() ? 0 : text->capacity();
  // A text larger than kCommitMemory would never fit beside others, so it is let in when no bytes
  // are outstanding. The limit on open temporary files binds only jobs that bring one.
  changed_.wait(lock, [&] {
    if (failure_ != kIoOk) return true;
    if (waiting_.size() + busy_directories_.size() >= kCommitJobs) return false;
    if (temp && open_temps_ >= kCommitThreads) return false;
    return bytes_ == 0 || bytes_ + bytes <= kCommitMemory;
  });
  // Tested first because Raise gives up the lock, which the rest of this method needs.
  if (failure_ != kIoOk) Raise(lock);
  // Syncs take numbers too: submits for directories a, a and b return 1, 2 and 4, with 3 the sync
  // of a.
  if (has_unsynced_ && unsynced_directory_ != directory) QueueDirectorySync();
  unsynced_directory_ = directory;
  has_unsynced_ = true;

  Job job;
  job.path = path;
  job.temp_path = temp_path;
  job.directory = directory;
  job.temp = std::move(temp);
  // A text that went on in the temporary file leaves its room with the
  // caller.
  if (!text->empty()) {
    job.text.swap(*text);
    // The caller gets back the emptied buffer of a finished job, which saves it an allocation for
    // its next text.
    if (!spare_texts_.empty()) {
      text->swap(spare_texts_.back());
      spare_texts_.pop_back();
      spare_bytes_ -= text->capacity();
    }
  }
  Enqueue(std::move(job));
  return handed_over_;
}

// Does not wait. False means the commit is not done, its result was already taken, or the number
// belongs to a sync.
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
    while (next != waiting_.end() && (Busy(next->directory) || Waiting(next, next->directory))) ++next;
    if (next == waiting_.end()) {
      // Every commit handed over is done before the queue closes.
      if (quit_ && waiting_.empty()) return;
      // Waking promises nothing, so the search starts again from the front of the list.
      changed_.wait(lock);
      continue;
    }
    Job job = std::move(*next);
    waiting_.erase(next);
    const bool had_temp = job.temp != nullptr;
    // Entered before the lock is released, or another worker could start a second job of this
    // directory.
    busy_directories_.push_back(job.directory);
    // A file handed over after one that failed is left as it was; the
    // renames made are synced all the same.
    const bool drop = !job.sync_only && job.number > drop_above_;
    lock.unlock();

    IoCode code = kIoOk;
    const char* operation = "";
    if (job.sync_only) {
      code = env_.SyncDirectory(job.directory);
      operation = "sync directory";
    } else if (drop) {
      if (job.temp) {
        job.temp->Close();
        job.temp.reset();
        env_.Remove(job.temp_path);
      }
    } else {
      code = Commit(job, &operation);
    }

    lock.lock();
    busy_directories_.erase(
        std::find(busy_directories_.begin(), busy_directories_.end(), job.directory));
    bytes_ -= job.bytes;
    if (had_temp) --open_temps_;
    if (code != kIoOk) {
      // Only jobs not yet started are affected. If 5 fails while 7 is under way in another
      // directory, 7 completes, but a waiting 6 is dropped.
      if (drop_above_ == kNoFailure) drop_above_ = job.number;
      if (!quiet_ && failure_ == kIoOk) {
        failure_ = code;
        failure_path_ = job.sync_only ? job.directory : job.path;
        failure_operation_ = operation;
      }
    }
    if (!job.sync_only) {
      results_[job.number] = drop ? CommitResult{CommitStatus::kDropped}
                             : code != kIoOk ? CommitResult{CommitStatus::kFailed, code, operation}
                                             : CommitResult{};
    }
    // The buffer is kept for Submit to hand out, as long as outstanding and spare memory together
    // stay within kCommitMemory.
    if (!job.sync_only && bytes_ + spare_bytes_ + job.text.capacity() <= kCommitMemory) {
      job.text.clear();
      spare_bytes_ += job.text.capacity();
      spare_texts_.push_back(std::move(job.text));
    }
    changed_.notify_all();
  }
}

// After a failure the remaining steps are skipped and *operation keeps the failed one's name;
// closing and removal still happen.
IoCode CommitQueue::Commit(Job& job, const char** operation) {
  std::unique_ptr<WritableFile> temp = std::move(job.temp);
  bool temp_exists = temp != nullptr;
  IoCode code = kIoOk;
  // Names the step about to be taken, so a failure says which it was.
  auto step = [&](const char* name) {
    if (code == kIoOk) *operation = name;
    return code == kIoOk;
  };
  if (!temp_exists && step("create the temporary file")) {
    code = env_.CreateFresh(job.temp_path, &temp);
    // When creation fails, whatever holds the temporary name is not this job's, and the removal at
    // the end must pass it over.
    temp_exists = code == kIoOk;
  }
  if (!job.text.empty() && step("write")) code = temp->Write(job.text.data(), job.text.size());

  // The whole text, with the same permission bits (and owner where
  // allowed), on disk before it takes the file's name in one step.
  FileInfo original;
  if (step("check the file")) code = env_.Stat(job.path, &original);
  // Whatever took the file's place meanwhile is not ours to replace.
  if (code == kIoOk && original.kind != FileKind::kRegular) code = kIoAccessDenied;
  if (step("set owner")) {
    IoCode owner = temp->SetOwner(original.owner, original.group);
    // Giving a file away is the superuser's right only; the rewritten file
    // then belongs to whoever runs the program.
    if (owner != kIoAccessDenied) code = owner;
  }
  if (step("set permissions")) code = temp->SetMode(original.mode);
  if (step("sync")) code = temp->Sync();
  if (temp) {
    // Closing releases the file even when it fails.
    step("close");
    IoCode closed = temp->Close();
    if (code == kIoOk) code = closed;
    temp.reset();
  }
  if (step("rename")) code = env_.RenameOver(job.temp_path, job.path);
  if (code != kIoOk && temp_exists) env_.Remove(job.temp_path);
  return code;
}

void CommitQueue::WaitIdleAndReset(std::unique_lock<std::mutex>& lock) {
  QueueDirectorySync();
  // The reset must wait for idleness, or jobs queued behind a failure would be carried out instead
  // of dropped.
  changed_.wait(lock, [this] { return Idle(); });
  drop_above_ = kNoFailure;
}

void CommitQueue::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitIdleAndReset(lock);
  Raise(lock);
}

// An earlier failure is raised after the drain; those that occur during the drain show only in the
// commit results.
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
