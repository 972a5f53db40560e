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

#include "platform/env.h"

namespace kav {

// The journal directory: "kav" in the user's state directory; "" when the
// user has none.
std::string JournalDirectory();

struct JournalLimits {
  std::size_t runs = 20;                        // the last runs kept
  std::uint64_t copied_bytes = std::uint64_t{1} << 30;  // originals kept by copy
};

// An original kept in a run's journal: its record's number, and its place
// among the records handed in, by which it is known to be on disk.
struct KeptOriginal {
  std::uint64_t number = 0;  // 0: none
  std::uint64_t ticket = 0;
  std::uint64_t size = 0;  // of the original
  bool copied = false;
};

// The journal of one run. Its folder is made at the first file kept, so a
// run that replaces nothing leaves nothing. Keep may be called from several
// threads at once.
class RunJournal {
 public:
  // `top` is the run's directory, `pairs` what the run replaces, for the
  // list of runs; a relative path is taken from `current_directory`.
  RunJournal(Env& env, std::string journal_directory, std::string current_directory, const std::string& top,
             std::string pairs, JournalLimits limits = {});
  ~RunJournal();
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // Part of a commit, as it is handed over: keeps the original text of
  // `name` in `dir`, which must still be the file `original` (kIoChanged
  // otherwise), and records that `path` is to get a text of `new_size`
  // bytes with the CRC-32C `new_crc`, with the permission bits
  // `mode_before` to give back. On failure the file must not be replaced.
  IoCode Keep(Directory& dir, std::string_view name, const std::string& path, const FileInfo& original,
              std::uint64_t new_size, std::uint32_t new_crc, std::uint32_t mode_before, KeptOriginal* kept);
  // Just before the rename: puts the record of `kept`, and every one handed
  // in with it, on disk; the commits waiting meanwhile share one sync. On
  // failure the file must not be replaced.
  IoCode Durable(const KeptOriginal& kept);
  // Just before the rename, once durable: the file that takes the name.
  // Written with the next records; should a power loss take it, the new
  // text's size and checksum tell the run's file.
  void Made(const KeptOriginal& kept, const FileInfo& replacement);
  // The file of `kept` is not replaced after all: its original is let go.
  void Dropped(const KeptOriginal& kept);

  // Ends the run's journal and drops the oldest runs beyond the limits.
  void Close();

  // The run's name in the journal; "" until a file was kept.
  const std::string& Id() const { return id_; }

 private:
  IoCode OpenRun();  // with mutex_ held
  void EndLog();     // with mutex_ held: writes what is pending, closes the log
  IoCode KeepByCopy(Directory& dir, std::string_view name, const FileInfo& original, const std::string& kept);
  std::string Absolute(const std::string& path) const;

  Env& env_;
  const std::string journal_directory_;
  const std::string current_directory_;
  const std::string top_;
  const std::string pairs_;
  const JournalLimits limits_;
  std::mutex mutex_;  // guards every field below
  std::shared_ptr<Directory> run_;
  std::string id_;
  std::unique_ptr<WritableFile> log_;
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

// A run as the journal keeps it.
struct KeptRun {
  std::string id;
  std::int64_t when_ns = 0;  // start, since 1970
  std::string top;
  std::string pairs;
  std::size_t files = 0;
  std::uint64_t bytes = 0;         // of the original texts
  std::uint64_t copied_bytes = 0;  // of those kept by copy
  bool undone = false;
};

// The runs kept, oldest first.
std::vector<KeptRun> ListRuns(Env& env, const std::string& journal_directory);

struct UndoOutcome {
  bool found = false;          // the run is kept
  bool already_undone = false;
  std::string id;
  std::vector<std::string> restored;    // paths given their original text back
  std::vector<std::string> left_alone;  // changed (or gone) since the run
  std::vector<std::pair<std::string, IoCode>> failed;
};

// Takes back the run `id` ("" the last one): every file it replaced that is
// still the file it made gets its original text, permission bits, owner and
// attributes back, through a temporary file renamed over it. A file changed
// since is left alone and named.
UndoOutcome UndoRun(Env& env, const std::string& journal_directory, const std::string& id);

// Drops every kept run; the first failure.
IoCode ForgetRuns(Env& env, const std::string& journal_directory);

// Drops the oldest runs until at most `limits` are kept; `keep` is never
// dropped.
void PruneRuns(Env& env, const std::string& journal_directory, const JournalLimits& limits,
               const std::string& keep);

}  // namespace kav
