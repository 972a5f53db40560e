#include "engine/journal/run_journal.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "engine/commit/replace_file.h"
#include "engine/crc32c.h"
#include "engine/journal/journal_files.h"
#include "engine/journal/journal_format.h"
#include "engine/journal/run_catalogue.h"

namespace kav {
namespace {

// Copies what `from` holds into a new file `name` of `dir`, on disk; the
// bytes copied and their CRC-32C in *copied and *crc.
IoCode CopyInto(Env& env, ReadableFile& from, Directory& dir, std::string_view name, std::uint64_t* copied,
                std::uint32_t* crc) {
  std::unique_ptr<WritableFile> file;
  IoCode code = env.CreateTemporary(dir, std::string(name) + ".new", &file);
  *copied = 0;
  *crc = 0;
  if (code == kIoOk) {
    code = ForEachBlock(
        from,
        [&](const char* data, std::size_t n) {
          *crc = Crc32c(*crc, data, n);
          return file->Write(data, n);
        },
        copied);
  }
  if (code != kIoOk) {
    DiscardTemporary(std::move(file));
    return code;
  }
  return FinishReplace(dir, name, std::move(file), env, ReplaceSteps{});
}

}  // namespace

std::string JournalDirectory() {
  std::string state = UserStateDirectory();
  if (state.empty()) return {};
  return JoinPath(state, "kav");
}

RunJournal::RunJournal(Env& env, std::string journal_directory, std::string current_directory,
                       const std::string& top, std::string pairs, JournalLimits limits)
    : env_(env),
      journal_directory_(std::move(journal_directory)),
      current_directory_(std::move(current_directory)),
      top_(AbsolutePath(current_directory_, top)),
      pairs_(std::move(pairs)),
      limits_(limits) {}

RunJournal::~RunJournal() {
  std::lock_guard<std::mutex> lock(mutex_);
  EndRun();
}

void RunJournal::EndRun() {
  EndLog();
  // Its name goes with it: the run is over, whatever looks at it next.
  DiscardTemporary(std::move(running_));
}

void RunJournal::EndLog() {
  IoCode code = broken_;
  if (log_ && code == kIoOk && !pending_.empty()) {
    // The files made, and those left as they were: every file replaced was
    // kept on disk before, and its text tells it should these lines go.
    code = log_->Write(pending_.data(), pending_.size());
    if (code == kIoOk) code = log_->Sync();
  }
  pending_.clear();
  if (log_ && code == kIoOk && totals_.files > 0) {
    // Without it the log is read instead.
    (void)WriteWholeFile(env_, *run_, kTotalsFile,
                         TotalsText(RunTotals{totals_.files, totals_.bytes, totals_.copied_bytes},
                                    all_or_nothing_ ? kJournalVersion : kPlainJournalVersion));
  }
  if (log_) (void)log_->Close();  // see above
  log_.reset();
}

IoCode RunJournal::OpenRun() {
  std::shared_ptr<Directory> journal;
  std::string refusal;
  if (IoCode code = OpenJournal(env_, journal_directory_, /*make=*/true, &journal, &refusal)) return code;
  const auto now = std::chrono::system_clock::now();
  const std::string base = RunName(now);
  std::string id = base;
  IoCode code = kIoExists;
  for (int n = 2; code == kIoExists && n < 1000; ++n) {
    code = env_.CreateDirectory(*journal, id);
    if (code == kIoExists) {
      // Runs of the same second still sort in order.
      char suffix[8];
      std::snprintf(suffix, sizeof suffix, "-%03d", n);
      id = base + suffix;
    }
  }
  if (code != kIoOk) return code;
  std::shared_ptr<Directory> run;
  if ((code = OpenChild(env_, *journal, id, &run)) != kIoOk) return code;
  // Held before the folder is a run, so that nothing takes the run while it
  // goes on; it says which process makes it.
  if ((code = env_.CreateTemporary(*run, kRunLock, &running_)) != kIoOk) return code;
  const std::string process = std::to_string(ProcessId()) + "\n";
  if ((code = running_->Write(process.data(), process.size())) != kIoOk) return code;

  RunHeader header;
  header.when_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  header.top = top_;
  header.pairs = pairs_;
  header.all_or_nothing = all_or_nothing_;
  const std::string meta = RunText(header);
  if ((code = WriteWholeFile(env_, *run, kRunFile, meta)) != kIoOk) return code;
  // The log stays open for the run and keeps its name when it is released:
  // nothing makes a file of that name in the run's folder again.
  std::unique_ptr<WritableFile> log;
  if ((code = env_.CreateTemporary(*run, kLogFile, &log)) != kIoOk) return code;
  const std::string version = LogHeader(all_or_nothing_ ? kJournalVersion : kPlainJournalVersion);
  if ((code = log->Write(version.data(), version.size())) != kIoOk) return code;
  if ((code = env_.SyncDirectory(*run)) != kIoOk) return code;
  if ((code = env_.SyncDirectory(*journal)) != kIoOk) return code;
  run_ = std::move(run);
  journal_ = std::move(journal);
  log_ = std::move(log);
  id_ = std::move(id);
  return kIoOk;
}

IoCode RunJournal::KeepByCopy(Directory& dir, std::string_view name, const FileInfo& original,
                              const std::string& kept, std::uint32_t* crc) {
  std::unique_ptr<ReadableFile> source;
  if (IoCode code = env_.OpenForRead(dir, name, &source)) return code;
  if (!SameVersion(source->Info(), original)) return kIoChanged;
  std::uint64_t copied = 0;
  if (IoCode code = CopyInto(env_, *source, *run_, kept, &copied, crc)) return code;
  // Changed while it was copied: the copy is not what the run read.
  if (copied != original.size) return kIoChanged;
  return kIoOk;
}

IoCode RunJournal::Keep(Directory& dir, std::string_view name, const std::string& path, const FileInfo& original,
                        std::uint64_t new_size, std::uint32_t new_crc, std::uint32_t mode_before,
                        KeptOriginal* kept_original) {
  *kept_original = KeptOriginal{};
  Record record;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (broken_ != kIoOk) return broken_;
    // A journal that cannot be opened is not tried again for every file.
    if (!run_) {
      if (IoCode code = OpenRun()) return broken_ = code;
    }
    record.number = ++kept_;
  }
  const std::string kept = KeptName(record.number);
  // A second name costs neither time nor room; across file systems, or where
  // the system allows no link to the file, a copy does the same. A file of
  // several names is copied: its text may change through another name.
  IoCode code = original.links > 1 ? kIoOtherDevice : env_.Link(dir, name, *run_, kept);
  bool linked_other = false;
  if (code == kIoOk) {
    FileInfo linked;
    code = env_.Stat(*run_, kept, &linked);
    // Under Wine one file named through two drive letters reads as two
    // volumes: the copy below, which checks the file it reads, tells that
    // apart from a file changed meanwhile.
    linked_other = code == kIoOk && !SameVersion(linked, original);
    if (code != kIoOk || linked_other) {
      (void)env_.Remove(*run_, kept);  // not the original: the failure counts
      if (!linked_other) return code;
    }
  }
  if (code == kIoDiskFull || code == kIoChanged) {
    return code;
  } else if (code != kIoOk || linked_other) {
    record.copied = true;
    if ((code = KeepByCopy(dir, name, original, kept, &record.original_crc)) != kIoOk) {
      (void)env_.Remove(*run_, kept);  // partial or not there: the failure counts
      return code;
    }
  } else {
    // The kept text's checksum, by which undo knows it is still the
    // original; read back from memory, where the run has just read it.
    std::unique_ptr<ReadableFile> source;
    std::uint64_t read = 0;
    record.original_crc = 0;
    code = env_.OpenForRead(*run_, kept, &source);
    if (code == kIoOk) {
      code = ForEachBlock(
          *source,
          [&](const char* data, std::size_t n) {
            record.original_crc = Crc32c(record.original_crc, data, n);
            return kIoOk;
          },
          &read, original.size);
    }
    if (code == kIoOk && (read != original.size || !SameVersion(source->Info(), original))) code = kIoChanged;
    if (code != kIoOk) {
      (void)env_.Remove(*run_, kept);  // the failure counts
      return code;
    }
  }
  record.mode_before = mode_before;
  record.original = original;
  record.new_size = new_size;
  record.new_crc = new_crc;
  record.path = AbsolutePath(current_directory_, path);
  const std::string text = KeptText(record);

  std::lock_guard<std::mutex> lock(mutex_);
  if (broken_ != kIoOk) return broken_;
  pending_ += text;
  kept_original->number = record.number;
  kept_original->ticket = ++handed_in_;
  kept_original->size = original.size;
  kept_original->copied = record.copied;
  totals_.files += 1;
  totals_.bytes += original.size;
  if (record.copied) totals_.copied_bytes += original.size;
  return kIoOk;
}

IoCode RunJournal::Durable(const KeptOriginal& kept) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (settled_ < kept.ticket) {
    if (broken_ != kIoOk) return broken_;
    if (writing_) {
      settled_changed_.wait(lock);
      continue;
    }
    // Writes and syncs every record handed in so far, this one among them.
    writing_ = true;
    std::string batch;
    batch.swap(pending_);
    const std::uint64_t last = handed_in_;
    lock.unlock();
    IoCode code = log_->Write(batch.data(), batch.size());
    if (code == kIoOk) code = log_->Sync();
    // The originals' new names go to disk with their records.
    if (code == kIoOk) code = env_.SyncDirectory(*run_);
    lock.lock();
    writing_ = false;
    settled_ = last;
    if (code == kIoOk) {
      durable_ = last;
    } else if (broken_ == kIoOk) {
      broken_ = code;
    }
    settled_changed_.notify_all();
  }
  return kept.ticket <= durable_ ? kIoOk : broken_;
}

void RunJournal::Made(const KeptOriginal& kept, const FileInfo& replacement) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ += MadeText(kept.number, replacement);
  ++handed_in_;
}

void RunJournal::Dropped(const KeptOriginal& kept) {
  std::shared_ptr<Directory> run;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ += DroppedText(kept.number);
    ++handed_in_;
    run = run_;
    totals_.files -= 1;
    totals_.bytes -= kept.size;
    if (kept.copied) totals_.copied_bytes -= kept.size;
  }
  // Its record without this line is harmless: undo finds the file as it was.
  if (run) (void)env_.Remove(*run, KeptName(kept.number));
}

void RunJournal::Close() {
  std::string id;
  std::shared_ptr<Directory> journal;
  bool replaced_none;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EndRun();
    run_.reset();
    journal = std::move(journal_);
    replaced_none = totals_.files == 0;
    id = id_;
  }
  if (id.empty()) return;
  if (replaced_none) {
    // Nothing to take back: an entry would only stand in the way of undo.
    if (RemoveRun(env_, *journal, id) == kIoOk) {
      (void)env_.SyncDirectory(*journal);  // should it come back, undo passes over it
      std::lock_guard<std::mutex> lock(mutex_);
      id_.clear();
    }
    return;
  }
  PruneRuns(env_, journal_directory_, limits_, id);
}

}  // namespace kav
