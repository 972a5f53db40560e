// The journal that lets a rewriting run be taken back. Each run that
// replaces a file gets a folder of its own in the journal directory (mode
// 0700): a description of the run, and for every file it replaced a record
// (the file's path, what it was, what replaced it) and its original text,
// kept by a second name (a hard link) where the journal shares the file's
// file system, else by a copy. A file's record and original are on disk
// before the file is replaced, so a run cut off at any moment can still be
// taken back for every file it replaced.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commit/original_keeper.h"
#include "engine/journal/run_catalogue.h"
#include "platform/env.h"

namespace kav {

// The journal directory: "kav" in the user's state directory; "" when the
// user has none.
std::string JournalDirectory();


// The journal of one run. Its folder is made at the first file kept, so a
// run that replaces nothing leaves nothing. Keep may be called from several
// threads at once.
class RunJournal : public OriginalKeeper {
 public:
  // `top` is the run's directory, `pairs` what the run replaces, for the
  // list of runs; a relative path is taken from `current_directory`.
  RunJournal(Env& env, std::string journal_directory, std::string current_directory, const std::string& top,
             std::string pairs, JournalLimits limits = {});
  ~RunJournal();
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // Keeps the original by a second name, or by a copy where none can be
  // made or where the file has other names (through which its text could
  // change), with the original's size and CRC-32C.
  IoCode Keep(Directory& dir, std::string_view name, const std::string& path, const FileInfo& original,
              std::uint64_t new_size, std::uint32_t new_crc, std::uint32_t mode_before, KeptOriginal* kept) override;
  // Just before the rename: puts the record of `kept`, and every one handed
  // in with it, on disk; the commits waiting meanwhile share one sync. On
  // failure the file must not be replaced.
  IoCode Durable(const KeptOriginal& kept) override;
  // Just before the rename, once durable: the file that takes the name.
  // Written with the next records; should a power loss take it, the new
  // text's size and checksum tell the run's file.
  void Made(const KeptOriginal& kept, const FileInfo& replacement) override;
  // The file of `kept` is not replaced after all: its original is let go.
  void Dropped(const KeptOriginal& kept) override;

  // The run is to change every file or none (its header says so); before
  // the first Keep.
  void SetAllOrNothing() { all_or_nothing_ = true; }

  // Ends the run's journal and drops the oldest runs beyond the limits. A
  // run that in the end replaced nothing leaves no entry.
  void Close();

  // The run's name in the journal; "" until a file was kept, and after a
  // Close that left no entry.
  const std::string& Id() const { return id_; }

 private:
  IoCode OpenRun();  // with mutex_ held
  void EndLog();     // with mutex_ held: writes what is pending, closes the log
  void EndRun();     // with mutex_ held: EndLog, then lets the run's lock go
  IoCode KeepByCopy(Directory& dir, std::string_view name, const FileInfo& original, const std::string& kept,
                    std::uint32_t* crc);

  Env& env_;
  const std::string journal_directory_;
  const std::string current_directory_;
  const std::string top_;
  const std::string pairs_;
  const JournalLimits limits_;
  bool all_or_nothing_ = false;
  std::mutex mutex_;  // guards every field below
  std::shared_ptr<Directory> journal_;
  std::shared_ptr<Directory> run_;
  std::string id_;
  std::unique_ptr<WritableFile> log_;
  std::unique_ptr<WritableFile> running_;  // the run's lock (kRunLock), held to its end
  std::uint64_t kept_ = 0;  // files kept so far; the next one's name
  // Records are put on disk in batches: the commits that wait meanwhile
  // share one sync. Records 1..handed_in_ (in the order handed in) were
  // handed in; up to settled_ their outcome is known, up to durable_ they
  // are on disk.
  std::condition_variable settled_changed_;
  std::string pending_;  // handed in, not written yet
  std::uint64_t handed_in_ = 0;
  std::uint64_t settled_ = 0;
  std::uint64_t durable_ = 0;
  bool writing_ = false;
  IoCode broken_ = kIoOk;  // the log failed: nothing more is kept
  struct {
    std::uint64_t files = 0, bytes = 0, copied_bytes = 0;
  } totals_;  // of the files kept and not dropped
};

}  // namespace kav
