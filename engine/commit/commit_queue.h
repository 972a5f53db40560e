// Commits of rewritten files, done on threads of their own. Writing the new
// text, syncing it to disk and renaming it over the file take longer than
// reading and scanning the next file, and most of that time is spent waiting
// for the disk, which puts many waiting syncs on disk in one go. So the run
// goes on while up to kCommitThreads commits are under way. Where the system
// makes nameless temporary files, commits of one directory are written and
// synced side by side, each taking the directory's one temporary name only
// for the instant of its rename; elsewhere, and for a temporary file handed
// over, they are done one at a time. Either way the files of a directory
// take their new texts in the order handed over.
// Texts waiting to be written, and the room kept for the next ones, take up
// to kCommitMemory bytes; those written and not on disk yet, up to
// kCommitGroupBytes; at most kCommitJobs commits wait, at most kHandedTemps
// of them with a temporary file handed over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/commit/original_keeper.h"
#include "engine/commit/replace_file.h"
#include "platform/env.h"

namespace kav {

// What became of one commit.
enum class CommitStatus { kCommitted, kFailed, kDropped };
struct CommitResult {
  CommitStatus status = CommitStatus::kCommitted;
  IoCode code = kIoOk;         // kFailed: why
  const char* operation = "";  // kFailed: the step that failed
};

// Mostly waiting for the disk, so many more than there are processors.
inline constexpr int kCommitThreads = 32;
inline constexpr int kHandedTemps = 4;
inline constexpr std::size_t kCommitMemory = std::size_t{8} << 20;
inline constexpr std::size_t kCommitJobs = 64;
// Texts written to their temporary files and not on disk yet: what one sync
// of the file system takes at most.
inline constexpr std::size_t kCommitGroupBytes = std::size_t{64} << 20;

class CommitQueue {
 public:
  explicit CommitQueue(Env& env);
  // Lets every commit handed over finish.
  ~CommitQueue();
  CommitQueue(const CommitQueue&) = delete;
  CommitQueue& operator=(const CommitQueue&) = delete;

  // Raises EInOutError when a commit failed, without waiting. Each failure
  // is raised once, naming its file; commits handed over after the one that
  // failed and not renamed yet are dropped, their files left as they were.
  void RaiseFailure();
  // Waits until every commit handed over is done; raises a failure.
  void WaitAll();
  // Waits until no commit of `directory` is waiting or under way, so that
  // its temporary name is free; raises a failure.
  void WaitForDirectory(const std::string& directory);

  // What a commit replaces: the file `name` of `dir` (shown as `path`), as
  // it was read (`source`), with the extended attributes it had.
  struct Target {
    std::shared_ptr<Directory> dir;
    std::string directory;  // its path, which orders the commits
    std::string name;
    std::string path;
    FileInfo source;
    ExtendedAttributes attributes;
    std::uint32_t mode_before = 0;  // its permission bits before the run, for the journal
    // The new text's length and CRC-32C, for the journal.
    std::uint64_t new_size = 0;
    std::uint32_t new_crc = 0;
  };

  // Keeps every file replaced from now on in `journal` (null: none) before
  // its rename; keeping it is part of the commit. The original is kept as
  // the commit is handed over, so that the records of all the commits
  // waiting go to disk in one sync. Called while no commit waits.
  void SetJournal(OriginalKeeper* journal);

  // Hands over the commit of `target`. Its new text is `*text` followed by
  // what `temp` holds: the open temporary file of the directory, made while
  // the directory had no commit waiting, or null (it is then created). The
  // text is taken; *text comes back empty. Waits while the commits waiting
  // are too many or their texts would take too much memory; raises a
  // failure (the commit is then not taken). Gives the commit's number, by
  // which its result is taken once it is done.
  // The commit writes the text, gives it the file's permission bits (and
  // owner where allowed) and extended attributes, syncs it and, if the file
  // is still the one that was read, renames it over the file; on failure
  // the temporary file is removed and the file left as it now is. A
  // directory is synced once after its renames: when a commit in another
  // directory is handed over, or at the end.
  std::uint64_t Submit(Target target, std::unique_ptr<WritableFile> temp, std::string* text);

  // The result of commit `number` once it is done (it is then forgotten);
  // false while it waits or is under way. Never waits.
  bool TakeResult(std::uint64_t number, CommitResult* result);

  // Waits for every commit and puts the last renames on disk; raises the
  // first failure not raised yet.
  void Finish();
  // The same after the run failed otherwise: every directory is synced,
  // whatever fails; only a commit's failure from before this call is raised,
  // since it came first.
  void FinishAfterFailure();

 private:
  struct Job {
    std::uint64_t number = 0;   // order of handing over
    std::size_t bytes = 0;      // room its text takes, until it is written
    std::size_t written = 0;    // bytes it writes from memory
    bool sync_only = false;     // sync the directory, nothing else
    // Alone in its directory: it syncs it, or holds its temporary name
    // from the create on.
    bool exclusive = true;
    Target target;
    std::unique_ptr<WritableFile> temp;
    std::string text;
    KeptOriginal kept;          // in the journal, if any
    IoCode keep_code = kIoOk;   // keeping it failed: so does the commit
  };

  void Work();
  // The step that failed goes to *operation; *dropped says that a failure
  // before it came first, so that it was let go before its rename.
  IoCode Commit(Job& job, OriginalKeeper* journal, const char** operation, bool* dropped);
  // Waits until the commits of the job's directory handed over before it
  // are done; false when one of them, or another before it, failed.
  bool TakeTurn(const Job& job);
  // The job's text is in its temporary file: its room is given back.
  void WrittenOut(Job& job);
  // Keeps `text`'s room for the next texts, if there is room (mutex_ held).
  void KeepSpare(std::string* text);
  // Puts `file`, written in `dir`, on disk together with the other files
  // written meanwhile on the same file system: one sync of it for all
  // those waiting, while the next ones gather for the next.
  IoCode SyncTogether(Directory& dir, WritableFile& file);
  // The first waiting job from `from` on that may go beside the commits of
  // its directory under way or waiting before it (mutex_ held).
  std::deque<Job>::iterator NextReady(std::deque<Job>::iterator from);
  // These are called with mutex_ held.
  void Enqueue(Job job);
  void QueueDirectorySync();
  bool Idle() const;
  // A commit of `directory` is under way (one that `exclusive` cannot go
  // beside); one waits before `end`.
  bool Busy(const std::string& directory, bool exclusive = true) const;
  bool Waiting(std::deque<Job>::const_iterator end, const std::string& directory, bool exclusive = true) const;
  bool DirectoryIdle(const std::string& directory) const;
  void WaitIdleAndReset(std::unique_lock<std::mutex>& lock);
  // Raises failure_, if set, unlocking first.
  void Raise(std::unique_lock<std::mutex>& lock);

  Env& env_;
  std::mutex mutex_;  // guards every field below
  std::condition_variable changed_;  // for the run's thread: a commit is done
  std::condition_variable work_;     // for the workers: a commit may be begun
  std::deque<Job> waiting_;
  struct Underway {
    std::string directory;
    bool exclusive;
    std::uint64_t number;
    std::condition_variable* turn = nullptr;  // waiting in TakeTurn
  };
  std::vector<Underway> busy_;        // the commits under way
  std::size_t bytes_ = 0;          // room of the texts waiting or being written
  std::size_t written_bytes_ = 0;  // bytes of the commits under way
  int open_temps_ = 0;             // temporary files handed over, waiting or under way
  bool nameless_ = true;           // nameless temporary files are made here
  std::uint64_t handed_over_ = 0;
  bool quit_ = false;
  IoCode failure_ = kIoOk;         // the first failure not raised yet
  std::string failure_path_;       // the file or directory it concerns
  const char* failure_operation_ = "";
  std::unordered_map<std::uint64_t, CommitResult> results_;  // done, not taken yet
  std::uint64_t drop_above_;       // commits handed over after a failure
  bool quiet_ = false;             // failures are not kept
  std::shared_ptr<Directory> unsynced_;  // the directory of the last commit
  std::string unsynced_directory_;
  // Room kept for the next texts: taking memory afresh for each would
  // scatter the heap and hold far more than the texts need.
  std::vector<std::string> spare_texts_;
  std::size_t spare_bytes_ = 0;
  OriginalKeeper* journal_ = nullptr;
  // The files waiting to be synced together, by file system.
  struct SyncGroup {
    std::uint64_t written = 0;  // tickets handed out
    std::uint64_t synced = 0;   // tickets of files on disk, or whose sync failed
    bool syncing = false;
    bool unsupported = false;   // each file is synced alone
    // Tickets whose sync together failed, and why: each of those commits
    // fails.
    struct Failed {
      std::uint64_t first, last;
      IoCode code;
    };
    std::vector<Failed> failed;
  };
  std::unordered_map<std::uint64_t, SyncGroup> sync_groups_;
  std::condition_variable synced_;
  std::vector<std::thread> workers_;      // started at the first commit
};

}  // namespace kav
