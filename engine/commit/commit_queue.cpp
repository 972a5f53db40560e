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
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool CommitQueue::Idle() const { return waiting_.empty() && busy_.empty(); }

bool CommitQueue::Busy(const std::string& directory, bool exclusive) const {
  return std::any_of(busy_.begin(), busy_.end(), [&](const Underway& commit) {
    return commit.directory == directory && (exclusive || commit.exclusive);
  });
}

bool CommitQueue::Waiting(std::deque<Job>::const_iterator end, const std::string& directory,
                          bool exclusive) const {
  return std::any_of(waiting_.begin(), end, [&](const Job& job) {
    return job.target.directory == directory && (exclusive || job.exclusive);
  });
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
  job.exclusive = job.sync_only || job.temp || !nameless_;
  waiting_.push_back(std::move(job));
  while (workers_.size() < static_cast<std::size_t>(kCommitThreads)) {
    workers_.push_back(StartWorkerThread([this] { Work(); }));
  }
  work_.notify_one();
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
    if (waiting_.size() + busy_.size() >= kCommitJobs) return false;
    if (temp && open_temps_ >= kHandedTemps) return false;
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
    auto next = NextReady(waiting_.begin());
    if (next == waiting_.end()) {
      // Every commit handed over is done before the queue closes.
      if (quit_ && waiting_.empty()) return;
      work_.wait(lock);
      continue;
    }
    Job job = std::move(*next);
    next = waiting_.erase(next);
    job.written = job.text.size();
    written_bytes_ += job.written;
    // Each worker woken wakes the next while there is work for it.
    if (NextReady(next) != waiting_.end()) work_.notify_one();
    const bool had_temp = job.temp != nullptr;
    busy_.push_back({job.target.directory, job.exclusive, job.number});
    // A file handed over after one that failed is left as it was; the
    // renames made are synced all the same.
    bool drop = !job.sync_only && job.number > drop_above_;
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
      bool dropped = false;
      code = Commit(job, journal, &operation, &dropped);
      if (dropped) {
        drop = true;
        code = kIoOk;
      }
    }

    lock.lock();
    busy_.erase(std::find_if(busy_.begin(), busy_.end(),
                             [&](const Underway& commit) { return commit.number == job.number; }));
    // The next commit of the directory may rename now.
    auto turn = busy_.end();
    for (auto it = busy_.begin(); it != busy_.end(); ++it) {
      if (it->directory == job.target.directory && (turn == busy_.end() || it->number < turn->number)) turn = it;
    }
    if (turn != busy_.end() && turn->turn) turn->turn->notify_one();
    work_.notify_one();
    bytes_ -= job.bytes;
    written_bytes_ -= job.written;
    if (had_temp) --open_temps_;
    if (code != kIoOk) {
      // Commits fail side by side: the earliest counts.
      drop_above_ = std::min(drop_above_, job.number);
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
    if (!job.sync_only) KeepSpare(&job.text);
    changed_.notify_all();
  }
}

void CommitQueue::SetJournal(OriginalKeeper* journal) {
  std::lock_guard<std::mutex> lock(mutex_);
  journal_ = journal;
}

std::deque<CommitQueue::Job>::iterator CommitQueue::NextReady(std::deque<Job>::iterator from) {
  while (from != waiting_.end() && (Busy(from->target.directory, from->exclusive) ||
                                    Waiting(from, from->target.directory, from->exclusive))) {
    ++from;
  }
  // The texts written and not on disk yet wait in the system's memory.
  if (from != waiting_.end() && written_bytes_ > 0 && written_bytes_ + from->text.size() > kCommitGroupBytes) {
    return waiting_.end();
  }
  return from;
}

void CommitQueue::KeepSpare(std::string* text) {
  if (text->capacity() == 0 || bytes_ + spare_bytes_ + text->capacity() > kCommitMemory) return;
  text->clear();
  spare_bytes_ += text->capacity();
  spare_texts_.push_back(std::move(*text));
}

void CommitQueue::WrittenOut(Job& job) {
  std::lock_guard<std::mutex> lock(mutex_);
  bytes_ -= job.bytes;
  job.bytes = 0;
  KeepSpare(&job.text);
  changed_.notify_all();
}

bool CommitQueue::TakeTurn(const Job& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto first = [&] {
    return std::none_of(busy_.begin(), busy_.end(), [&](const Underway& commit) {
      return commit.directory == job.target.directory && commit.number < job.number;
    });
  };
  if (!first()) {
    // Woken by the commit before it, alone.
    std::condition_variable turn;
    auto self = std::find_if(busy_.begin(), busy_.end(), [&](const Underway& c) { return c.number == job.number; });
    self->turn = &turn;
    turn.wait(lock, first);
    std::find_if(busy_.begin(), busy_.end(), [&](const Underway& c) { return c.number == job.number; })->turn =
        nullptr;
  }
  return job.number <= drop_above_;
}

IoCode CommitQueue::SyncTogether(Directory& dir, WritableFile& file) {
  std::unique_lock<std::mutex> lock(mutex_);
  SyncGroup& group = sync_groups_[dir.Id().device];
  const std::uint64_t ticket = ++group.written;
  while (!group.unsupported && group.synced < ticket) {
    if (group.syncing) {
      synced_.wait(lock);
      continue;
    }
    group.syncing = true;
    const std::uint64_t first = group.synced + 1;
    const std::uint64_t last = group.written;
    lock.unlock();
    const IoCode code = env_.SyncFileSystem(dir);
    lock.lock();
    group.syncing = false;
    if (code == kIoUnsupported) {
      group.unsupported = true;
    } else {
      if (code != kIoOk) group.failed.push_back({first, last, code});
      group.synced = last;
    }
    synced_.notify_all();
  }
  // A failure to write what the file system held may have hit this text.
  for (const SyncGroup::Failed& failed : group.failed) {
    if (failed.first <= ticket && ticket <= failed.last) return failed.code;
  }
  const bool alone = group.unsupported;
  lock.unlock();
  return alone ? file.Sync() : kIoOk;
}

IoCode CommitQueue::Commit(Job& job, OriginalKeeper* journal, const char** operation, bool* dropped) {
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
    code = job.exclusive ? kIoUnsupported : env_.CreateNamelessTemporary(*target.dir, kTempFileName, &temp);
    if (code == kIoUnsupported) {
      if (!job.exclusive) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          nameless_ = false;
        }
        // Commits of the directory begun beside this one may take the name
        // too: it is taken once those before it are done, or the one before
        // would wait for the name while its holder waits for its turn.
        (void)TakeTurn(job);  // a drop is seen before the rename
      }
      code = CreateTemporaryWaiting(env_, *target.dir, kTempFileName, &temp, [] { return false; });
    }
  }
  if (!job.text.empty() && step("write")) code = temp->Write(job.text.data(), job.text.size());
  // Written: its room serves the next texts while it waits for the disk.
  if (!job.text.empty()) WrittenOut(job);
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
  steps.sync = [&](WritableFile& made_file) { return SyncTogether(*target.dir, made_file); };
  steps.before_rename = [&](WritableFile& made_file) {
    if (!TakeTurn(job)) {
      *dropped = true;
      return kIoChanged;  // not seen: the commit counts as dropped
    }
    // The original, kept as the commit was handed over, is on disk before
    // its name is taken; if it cannot be, the file stays as it is.
    if (!kept) return kIoOk;
    *operation = "keep the original for undo";
    IoCode durable = journal->Durable(job.kept);
    FileInfo made;
    if (durable == kIoOk) durable = made_file.Stat(&made);
    if (durable == kIoOk) journal->Made(job.kept, made);
    return durable;
  };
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
