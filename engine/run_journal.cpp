#include "engine/run_journal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/commit_queue.h"
#include "engine/crc32c.h"
#include "engine/file_rewriter.h"

namespace kav {
namespace {

constexpr std::string_view kRunFile = "run";
constexpr std::string_view kLogFile = "log";
constexpr std::string_view kUndoneMark = "undone";
// What a run that ended kept, so that listing and pruning the runs need not
// read every log.
constexpr std::string_view kTotalsFile = "totals";
constexpr std::size_t kCopyBlock = std::size_t{1} << 16;

// Every entry, directories and hidden ones included.
constexpr std::uint32_t kEveryEntry = kAttrSpecial | kAttrReadOnly | kAttrArchive;

IoCode OpenChild(Env& env, Directory& parent, std::string_view name, std::shared_ptr<Directory>* child) {
  FileInfo info;
  if (IoCode code = env.Stat(parent, name, &info)) return code;
  if (info.kind != FileKind::kDirectory) return kIoInvalidName;
  return env.OpenSubdirectory(parent, name, info.id, child);
}

// The length of the root that begins the absolute `path`: "/"; on Windows
// also "C:\", "\\server\share\" and those behind "\\?\".
std::size_t RootLength([[maybe_unused]] std::string_view path) {
#ifdef _WIN32
  auto after_components = [&](std::size_t at, int count) {
    for (; count > 0 && at < path.size(); --count) {
      while (at < path.size() && !IsPathSeparator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  };
  auto drive_root = [&](std::size_t at) {
    return path.size() >= at + 3 && path[at + 1] == ':' && IsPathSeparator(path[at + 2]);
  };
  if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && IsPathSeparator(path[3])) {
      if (drive_root(4)) return 7;
      if (path.substr(4, 4) == "UNC\\" || path.substr(4, 4) == "UNC/") return after_components(8, 2);
      return after_components(4, 1);
    }
    return after_components(2, 2);
  }
  if (drive_root(0)) return 3;
#endif
  return 1;
}

// Opens `path` (absolute), making the folders that are missing, for their
// owner only.
IoCode OpenMaking(Env& env, const std::string& path, std::shared_ptr<Directory>* dir) {
  if (path.empty() || !IsAbsolutePath(path)) return kIoInvalidName;
  std::size_t start = RootLength(path);
  if (IoCode code = env.OpenDirectory(path.substr(0, start), dir)) return code;
  while (start < path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    std::shared_ptr<Directory> child;
    IoCode code = OpenChild(env, **dir, name, &child);
    if (code == kIoFileNotFound) {
      code = env.CreateDirectory(**dir, name);
      if (code == kIoOk || code == kIoExists) code = OpenChild(env, **dir, name, &child);
    }
    if (code != kIoOk) return code;
    *dir = std::move(child);
  }
  return kIoOk;
}

IoCode ReadAll(ReadableFile& file, std::string* bytes) {
  bytes->clear();
  char buffer[8192];
  for (;;) {
    std::size_t got = 0;
    if (IoCode code = file.Read(buffer, sizeof buffer, &got)) return code;
    if (got == 0) return kIoOk;
    bytes->append(buffer, got);
  }
}

// Hands `take` each block of `from`, from its first byte to its end; the
// bytes read go to *total.
template <typename Take>
IoCode ForEachBlock(ReadableFile& from, Take take, std::uint64_t* total) {
  std::string buffer(kCopyBlock, '\0');
  *total = 0;
  for (;;) {
    std::size_t got = 0;
    if (IoCode code = from.ReadAt(*total, buffer.data(), buffer.size(), &got)) return code;
    if (got == 0) return kIoOk;
    if (IoCode code = take(buffer.data(), got)) return code;
    *total += got;
  }
}

IoCode ReadWholeFile(Env& env, Directory& dir, std::string_view name, std::string* bytes) {
  std::unique_ptr<ReadableFile> file;
  if (IoCode code = env.OpenForRead(dir, name, &file)) return code;
  return ReadAll(*file, bytes);
}

// Ends a file written whole (`code` says how the writing went): synced, then
// renamed to `name`; on any failure removed instead. Null when not created.
IoCode PutInPlace(WritableFile* file, IoCode code, std::string_view name) {
  if (code == kIoOk) code = file->Sync();
  if (code == kIoOk) code = file->RenameOver(name);
  if (file) {
    if (code != kIoOk) (void)file->Remove();  // the failure before is reported
    (void)file->Close();  // synced and in place, or failed already
  }
  return code;
}

// Writes `bytes` as the file `name` of `dir`, whole or not at all, on disk.
IoCode WriteWholeFile(Env& env, Directory& dir, std::string_view name, std::string_view bytes) {
  const std::string part = std::string(name) + ".new";
  std::unique_ptr<WritableFile> file;
  IoCode code = env.CreateTemporary(dir, part, &file);
  if (code == kIoOk) code = file->Write(bytes.data(), bytes.size());
  return PutInPlace(file.get(), code, name);
}

// Copies what `from` holds into a new file `name` of `dir`, on disk; the
// bytes copied in *copied.
IoCode CopyInto(Env& env, ReadableFile& from, Directory& dir, std::string_view name, std::uint64_t* copied) {
  std::unique_ptr<WritableFile> file;
  IoCode code = env.CreateTemporary(dir, std::string(name) + ".new", &file);
  *copied = 0;
  if (code == kIoOk) {
    code = ForEachBlock(from, [&](const char* data, std::size_t n) { return file->Write(data, n); }, copied);
  }
  return PutInPlace(file.get(), code, name);
}

// Fields: numbers, and texts as LENGTH:BYTES, so that any byte may stand in
// a path.
void PutNumber(std::string& out, std::int64_t n) {
  out += std::to_string(n);
  out += ' ';
}
void PutText(std::string& out, std::string_view text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

class Fields {
 public:
  explicit Fields(std::string_view text) : text_(text) {}
  bool AtEnd() const { return at_ >= text_.size(); }
  bool Number(std::int64_t* n) {
    std::size_t end = at_;
    if (end < text_.size() && text_[end] == '-') ++end;
    while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
    if (end == at_ || end >= text_.size()) return false;
    *n = std::stoll(std::string(text_.substr(at_, end - at_)));
    // A number ends at a space, which goes with it, or at a line end.
    if (text_[end] == ' ') {
      ++end;
    } else if (text_[end] != '\n') {
      return false;
    }
    at_ = end;
    return true;
  }
  bool Unsigned(std::uint64_t* n) {
    std::int64_t v;
    if (!Number(&v)) return false;
    *n = static_cast<std::uint64_t>(v);
    return true;
  }
  bool Text(std::string* text) {
    std::size_t colon = text_.find(':', at_);
    if (colon == std::string_view::npos) return false;
    std::size_t length = 0;
    for (std::size_t i = at_; i < colon; ++i) {
      if (text_[i] < '0' || text_[i] > '9') return false;
      length = length * 10 + static_cast<std::size_t>(text_[i] - '0');
    }
    if (colon == at_ || colon + 1 + length > text_.size()) return false;
    *text = std::string(text_.substr(colon + 1, length));
    at_ = colon + 1 + length;
    return true;
  }
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

struct Record {
  std::uint64_t number = 0;
  bool copied = false;
  std::uint32_t mode_before = 0;
  FileInfo original;
  // The file the run put in place, once known; before that, the size and
  // CRC-32C of its text.
  bool made = false;
  FileInfo replacement;
  std::uint64_t new_size = 0;
  std::uint32_t new_crc = 0;
  std::string path;
};

void PutInfo(std::string& out, const FileInfo& info) {
  PutNumber(out, static_cast<std::int64_t>(info.id.device));
  PutNumber(out, static_cast<std::int64_t>(info.id.index));
  PutNumber(out, static_cast<std::int64_t>(info.size));
  PutNumber(out, info.modified_ns);
}

bool GetInfo(Fields& f, FileInfo* info) {
  std::int64_t modified;
  if (!f.Unsigned(&info->id.device) || !f.Unsigned(&info->id.index) || !f.Unsigned(&info->size) ||
      !f.Number(&modified)) {
    return false;
  }
  info->modified_ns = modified;
  return true;
}

// A log holds, one per line: a file kept ("N l" for a second name, "N c"
// for a copy) with the text it is to get, then the file made ("N M") or the
// file left as it was ("N X"). Logs of earlier versions hold "N L" and
// "N C", the file kept and made at once.
std::string RecordText(const Record& r) {
  std::string out;
  PutNumber(out, static_cast<std::int64_t>(r.number));
  out += r.copied ? "c " : "l ";
  PutNumber(out, r.mode_before);
  PutNumber(out, r.original.owner);
  PutNumber(out, r.original.group);
  PutInfo(out, r.original);
  PutNumber(out, static_cast<std::int64_t>(r.new_size));
  PutNumber(out, r.new_crc);
  PutText(out, r.path);
  out += '\n';
  return out;
}

std::string MadeText(std::uint64_t number, const FileInfo& made) {
  std::string out;
  PutNumber(out, static_cast<std::int64_t>(number));
  out += "M ";
  PutInfo(out, made);
  out.back() = '\n';
  return out;
}

std::string DroppedText(std::uint64_t number) { return std::to_string(number) + " X\n"; }

// The records of a log, of files that may have been replaced; a line cut
// off by the end of a run that died while writing it was never relied on,
// and ends the log.
std::vector<Record> ParseLog(std::string_view text) {
  std::vector<Record> records;
  std::unordered_map<std::uint64_t, std::size_t> at;
  std::unordered_set<std::uint64_t> dropped;
  Fields f(text);
  while (!f.AtEnd()) {
    std::uint64_t number;
    if (!f.Unsigned(&number)) break;
    if (f.Word("M ")) {
      FileInfo made;
      if (!GetInfo(f, &made) || !f.Word("\n")) break;
      auto kept = at.find(number);
      if (kept != at.end()) {
        records[kept->second].replacement = made;
        records[kept->second].made = true;
      }
      continue;
    }
    if (f.Word("X\n")) {
      dropped.insert(number);
      continue;
    }
    Record r;
    r.number = number;
    bool whole = false;  // kept and made in one line
    if (f.Word("C ")) {
      r.copied = whole = true;
    } else if (f.Word("L ")) {
      whole = true;
    } else if (f.Word("c ")) {
      r.copied = true;
    } else if (!f.Word("l ")) {
      break;
    }
    std::uint64_t mode, owner, group, crc = 0;
    if (!f.Unsigned(&mode) || !f.Unsigned(&owner) || !f.Unsigned(&group) || !GetInfo(f, &r.original)) break;
    if (whole ? !GetInfo(f, &r.replacement) : !f.Unsigned(&r.new_size) || !f.Unsigned(&crc)) break;
    if (!f.Text(&r.path) || !f.Word("\n")) break;
    r.made = whole;
    r.new_crc = static_cast<std::uint32_t>(crc);
    r.mode_before = static_cast<std::uint32_t>(mode);
    r.original.owner = static_cast<std::uint32_t>(owner);
    r.original.group = static_cast<std::uint32_t>(group);
    at[r.number] = records.size();
    records.push_back(std::move(r));
  }
  std::erase_if(records, [&](const Record& r) { return dropped.count(r.number) != 0; });
  return records;
}

std::string KeptName(std::uint64_t number) { return std::to_string(number); }

// A run's name: when it began, in local time, so that names sort as runs
// follow one another.
std::string RunName(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  char name[32];
  std::strftime(name, sizeof name, "%Y%m%d-%H%M%S", &local);
  return name;
}

// The names of the kept runs, oldest first.
std::vector<std::string> RunNames(Env& env, Directory& journal) {
  std::vector<std::string> names;
  std::unique_ptr<Listing> listing;
  if (env.OpenListing(journal, "*", kAttrDirectory, &listing) != kIoOk) return names;
  DirEntry entry;
  while (listing->Next(&entry)) {
    if ((entry.attributes & kAttrDirectory) && !entry.name.starts_with('.')) names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The totals of a run that ended; false (and *run's counts left at 0) when
// they are not there.
bool ReadTotals(Env& env, Directory& dir, KeptRun* run) {
  std::string totals;
  if (ReadWholeFile(env, dir, kTotalsFile, &totals) != kIoOk) return false;
  Fields f(totals);
  std::uint64_t files = 0, bytes = 0, copied = 0;
  if (!f.Word("kav totals 1\nfiles ") || !f.Unsigned(&files) || !f.Word("\nbytes ") || !f.Unsigned(&bytes) ||
      !f.Word("\ncopied ") || !f.Unsigned(&copied) || !f.Word("\n") || !f.AtEnd()) {
    return false;
  }
  run->files = static_cast<std::size_t>(files);
  run->bytes = bytes;
  run->copied_bytes = copied;
  return true;
}

bool ReadRun(Env& env, Directory& journal, const std::string& id, KeptRun* run,
             std::vector<Record>* records = nullptr) {
  std::shared_ptr<Directory> dir;
  if (OpenChild(env, journal, id, &dir) != kIoOk) return false;
  std::string meta, log;
  if (ReadWholeFile(env, *dir, kRunFile, &meta) != kIoOk) return false;
  Fields f(meta);
  *run = KeptRun{};
  run->id = id;
  if (!f.Word("kav run 1\nwhen ") || !f.Number(&run->when_ns) || !f.Word("\ntop ") || !f.Text(&run->top) ||
      !f.Word("\npairs ") || !f.Text(&run->pairs)) {
    return false;
  }
  FileInfo mark;
  if (!records && ReadTotals(env, *dir, run)) {
    run->undone = env.Stat(*dir, kUndoneMark, &mark) == kIoOk;
    return true;
  }
  // A run cut off before its first record left no log.
  (void)ReadWholeFile(env, *dir, kLogFile, &log);
  std::vector<Record> kept = ParseLog(log);
  run->files = kept.size();
  for (const Record& r : kept) {
    run->bytes += r.original.size;
    if (r.copied) run->copied_bytes += r.original.size;
  }
  run->undone = env.Stat(*dir, kUndoneMark, &mark) == kIoOk;
  if (records) *records = std::move(kept);
  return true;
}

IoCode RemoveRun(Env& env, Directory& journal, const std::string& id) {
  std::shared_ptr<Directory> dir;
  IoCode code = OpenChild(env, journal, id, &dir);
  if (code == kIoFileNotFound) return kIoOk;
  if (code != kIoOk) return code;
  std::unique_ptr<Listing> listing;
  if ((code = env.OpenListing(*dir, "*", kEveryEntry, &listing)) != kIoOk) return code;
  std::vector<std::string> names;
  DirEntry entry;
  while (listing->Next(&entry)) {
    if (entry.name != "." && entry.name != "..") names.push_back(entry.name);
  }
  listing.reset();
  for (const std::string& name : names) {
    if ((code = env.Remove(*dir, name)) != kIoOk) return code;
  }
  dir.reset();
  return env.Remove(journal, id);
}

}  // namespace

std::string JournalDirectory() {
  std::string state = UserStateDirectory();
  if (state.empty()) return {};
  if (!IsPathSeparator(state.back())) state += kPathSeparator;
  return state + "kav";
}

RunJournal::RunJournal(Env& env, std::string journal_directory, std::string current_directory,
                       const std::string& top, std::string pairs, JournalLimits limits)
    : env_(env),
      journal_directory_(std::move(journal_directory)),
      current_directory_(std::move(current_directory)),
      top_(Absolute(top)),
      pairs_(std::move(pairs)),
      limits_(limits) {}

std::string RunJournal::Absolute(const std::string& path) const {
#ifdef _WIN32
  // "\x" is on the current directory's drive (or share).
  if (!path.empty() && IsPathSeparator(path[0]) && !(path.size() >= 2 && IsPathSeparator(path[1])) &&
      IsAbsolutePath(current_directory_)) {
    return current_directory_.substr(0, RootLength(current_directory_) - 1) + path;
  }
#endif
  if (IsAbsolutePath(path)) return path;
  std::string absolute = current_directory_;
  if (absolute.empty() || !IsPathSeparator(absolute.back())) absolute += kPathSeparator;
  return absolute + path;
}

RunJournal::~RunJournal() {
  std::lock_guard<std::mutex> lock(mutex_);
  EndLog();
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
  if (log_ && code == kIoOk) {
    std::string totals = "kav totals 1\nfiles " + std::to_string(totals_.files) + "\nbytes " +
                         std::to_string(totals_.bytes) + "\ncopied " + std::to_string(totals_.copied_bytes) + "\n";
    // Without it the log is read instead.
    (void)WriteWholeFile(env_, *run_, kTotalsFile, totals);
  }
  if (log_) (void)log_->Close();  // see above
  log_.reset();
}

IoCode RunJournal::OpenRun() {
  std::shared_ptr<Directory> journal;
  if (IoCode code = OpenMaking(env_, journal_directory_, &journal)) return code;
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

  std::string meta = "kav run 1\nwhen ";
  meta += std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count());
  meta += "\ntop ";
  PutText(meta, top_);
  meta += "\npairs ";
  PutText(meta, pairs_);
  meta += '\n';
  if ((code = WriteWholeFile(env_, *run, kRunFile, meta)) != kIoOk) return code;
  // The log stays open for the run and keeps its name when it is released:
  // nothing makes a file of that name in the run's folder again.
  std::unique_ptr<WritableFile> log;
  if ((code = env_.CreateTemporary(*run, kLogFile, &log)) != kIoOk) return code;
  if ((code = env_.SyncDirectory(*run)) != kIoOk) return code;
  if ((code = env_.SyncDirectory(*journal)) != kIoOk) return code;
  run_ = std::move(run);
  log_ = std::move(log);
  id_ = std::move(id);
  return kIoOk;
}

IoCode RunJournal::KeepByCopy(Directory& dir, std::string_view name, const FileInfo& original,
                              const std::string& kept) {
  std::unique_ptr<ReadableFile> source;
  if (IoCode code = env_.OpenForRead(dir, name, &source)) return code;
  if (!SameVersion(source->Info(), original)) return kIoChanged;
  std::uint64_t copied = 0;
  if (IoCode code = CopyInto(env_, *source, *run_, kept, &copied)) return code;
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
  // the system allows no link to the file, a copy does the same.
  IoCode code = env_.Link(dir, name, *run_, kept);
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
    if ((code = KeepByCopy(dir, name, original, kept)) != kIoOk) {
      (void)env_.Remove(*run_, kept);  // partial or not there: the failure counts
      return code;
    }
  }
  record.mode_before = mode_before;
  record.original = original;
  record.new_size = new_size;
  record.new_crc = new_crc;
  record.path = Absolute(path);
  const std::string text = RecordText(record);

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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EndLog();
    run_.reset();
    id = id_;
  }
  if (!id.empty()) PruneRuns(env_, journal_directory_, limits_, id);
}

std::vector<KeptRun> ListRuns(Env& env, const std::string& journal_directory) {
  std::vector<KeptRun> runs;
  std::shared_ptr<Directory> journal;
  if (env.OpenDirectory(journal_directory, &journal) != kIoOk) return runs;
  for (const std::string& id : RunNames(env, *journal)) {
    KeptRun run;
    if (ReadRun(env, *journal, id, &run)) runs.push_back(std::move(run));
  }
  return runs;
}

namespace {

// Gives `path` the original text kept as `kept` in `run`, if the file is
// still the one the run made.
enum class Restore { kDone, kNothingToDo, kLeftAlone };

// Whether `name` in `dir`, found as `now`, holds the text the run was to
// give it.
bool HoldsNewText(Env& env, Directory& dir, std::string_view name, const FileInfo& now, const Record& r) {
  if (now.size != r.new_size) return false;
  std::unique_ptr<ReadableFile> file;
  if (env.OpenForRead(dir, name, &file) != kIoOk || !SameVersion(file->Info(), now)) return false;
  std::uint32_t crc = 0;
  std::uint64_t read = 0;
  auto sum = [&](const char* data, std::size_t n) {
    crc = Crc32c(crc, data, n);
    return kIoOk;
  };
  return ForEachBlock(*file, sum, &read) == kIoOk && read == r.new_size && crc == r.new_crc;
}

// The directory of a file given back goes to *restored_in, to be synced.
Restore RestoreFile(Env& env, Directory& run, const Record& r, IoCode* failure,
                    std::shared_ptr<Directory>* restored_in) {
  const std::string directory = SplitPath(r.path);
  const std::string name = r.path.substr(directory.size());
  std::shared_ptr<Directory> dir;
  IoCode code = env.OpenDirectory(directory, &dir);
  if (code == kIoFileNotFound || code == kIoInvalidName) return Restore::kLeftAlone;
  if ((*failure = code) != kIoOk) return Restore::kDone;
  FileInfo now;
  code = env.Stat(*dir, name, &now);
  // A run cut off between a file's record and its rename left it as it was.
  if (code == kIoOk && SameVersion(now, r.original)) return Restore::kNothingToDo;
  if (code != kIoOk || now.kind != FileKind::kRegular) return Restore::kLeftAlone;
  // The file the run made, known by its identity or, where a power loss
  // took that line, by its text.
  FileInfo made = r.replacement;
  if (r.made ? !SameVersion(now, made) : !HoldsNewText(env, *dir, name, now, r)) return Restore::kLeftAlone;
  if (!r.made) made = now;

  std::unique_ptr<ReadableFile> source;
  std::unique_ptr<WritableFile> temp;
  ExtendedAttributes attributes;
  code = env.OpenForRead(run, KeptName(r.number), &source);
  // A copy carries none of the file's attributes; a second name is the file.
  if (code == kIoOk && !r.copied) code = source->ReadAttributes(&attributes);
  if (code == kIoOk) code = CreateTemporaryWaiting(env, *dir, kTempFileName, &temp, [] { return false; });
  std::uint64_t copied = 0;
  if (code == kIoOk) {
    code = ForEachBlock(*source, [&](const char* data, std::size_t n) { return temp->Write(data, n); }, &copied);
  }
  if (code == kIoOk) {
    IoCode owner = temp->SetOwner(r.original.owner, r.original.group);
    if (owner != kIoAccessDenied) code = owner;  // only the superuser gives a file away
  }
  if (code == kIoOk) code = temp->SetMode(r.mode_before);
  if (code == kIoOk && !attributes.empty()) code = temp->SetAttributes(attributes);
  if (code == kIoOk) code = temp->Sync();
  // Only the file the run made is replaced; a later edit stands.
  Restore outcome = Restore::kDone;
  if (code == kIoOk) code = env.Stat(*dir, name, &now);
  if (code == kIoOk && !SameVersion(now, made)) outcome = Restore::kLeftAlone;
  if (code == kIoOk && outcome == Restore::kDone) code = temp->RenameOver(name);
  if (temp) {
    if (code != kIoOk || outcome != Restore::kDone) (void)temp->Remove();  // what happened before counts
    (void)temp->Close();  // synced and in place, or failed already
  }
  if (code == kIoOk && outcome == Restore::kDone) *restored_in = std::move(dir);
  *failure = code;
  return outcome;
}

}  // namespace

UndoOutcome UndoRun(Env& env, const std::string& journal_directory, const std::string& id) {
  UndoOutcome outcome;
  std::shared_ptr<Directory> journal;
  if (env.OpenDirectory(journal_directory, &journal) != kIoOk) return outcome;
  std::vector<std::string> names = RunNames(env, *journal);
  outcome.id = id;
  // A run's name, never a way out of the journal.
  if (std::any_of(id.begin(), id.end(), IsPathSeparator) || id.starts_with('.')) return outcome;
  KeptRun run;
  std::vector<Record> records;
  if (id.empty()) {
    // The last run that got as far as describing itself.
    auto last = std::find_if(names.rbegin(), names.rend(),
                             [&](const std::string& name) { return ReadRun(env, *journal, name, &run, &records); });
    if (last == names.rend()) return outcome;
    outcome.id = *last;
  } else if (!ReadRun(env, *journal, outcome.id, &run, &records)) {
    return outcome;
  }
  outcome.found = true;
  if (run.undone) {
    outcome.already_undone = true;
    return outcome;
  }
  std::shared_ptr<Directory> dir;
  if (IoCode code = OpenChild(env, *journal, outcome.id, &dir)) {
    outcome.failed.emplace_back(journal_directory + kPathSeparator + outcome.id, code);
    return outcome;
  }
  // The last change first, should a file have been replaced twice.
  // Each directory is synced once, after its files, and before the run is
  // marked undone: an undo cut off is simply made again.
  std::vector<std::pair<std::string, std::shared_ptr<Directory>>> to_sync;
  std::unordered_set<std::string> seen;
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    IoCode failure = kIoOk;
    std::shared_ptr<Directory> restored_in;
    Restore done = RestoreFile(env, *dir, *r, &failure, &restored_in);
    if (failure != kIoOk) {
      outcome.failed.emplace_back(r->path, failure);
    } else if (done == Restore::kDone) {
      outcome.restored.push_back(r->path);
      const std::string directory = SplitPath(r->path);
      if (seen.insert(directory).second) to_sync.emplace_back(directory, std::move(restored_in));
    } else if (done == Restore::kLeftAlone) {
      outcome.left_alone.push_back(r->path);
    }
  }
  for (const auto& [directory, synced] : to_sync) {
    if (IoCode code = env.SyncDirectory(*synced)) outcome.failed.emplace_back(directory, code);
  }
  std::reverse(outcome.restored.begin(), outcome.restored.end());
  std::reverse(outcome.left_alone.begin(), outcome.left_alone.end());
  if (outcome.failed.empty()) {
    IoCode code = env.CreateDirectory(*dir, kUndoneMark);
    if (code == kIoOk) code = env.SyncDirectory(*dir);
    if (code != kIoOk && code != kIoExists) {
      outcome.failed.emplace_back(journal_directory + kPathSeparator + outcome.id, code);
    }
  }
  return outcome;
}

IoCode ForgetRuns(Env& env, const std::string& journal_directory) {
  std::shared_ptr<Directory> journal;
  IoCode code = env.OpenDirectory(journal_directory, &journal);
  if (code == kIoFileNotFound) return kIoOk;
  if (code != kIoOk) return code;
  for (const std::string& id : RunNames(env, *journal)) {
    if ((code = RemoveRun(env, *journal, id)) != kIoOk) return code;
  }
  return env.SyncDirectory(*journal);
}

void PruneRuns(Env& env, const std::string& journal_directory, const JournalLimits& limits,
               const std::string& keep) {
  std::shared_ptr<Directory> journal;
  if (env.OpenDirectory(journal_directory, &journal) != kIoOk) return;
  std::vector<std::string> names = RunNames(env, *journal);
  std::vector<std::uint64_t> copied(names.size(), 0);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    KeptRun run;
    if (ReadRun(env, *journal, names[i], &run)) copied[i] = run.copied_bytes;
    total += copied[i];
  }
  std::size_t count = names.size();
  for (std::size_t i = 0; i < names.size() && (count > limits.runs || total > limits.copied_bytes); ++i) {
    if (names[i] == keep) continue;
    // A run that cannot be dropped now is dropped by a later run.
    if (RemoveRun(env, *journal, names[i]) != kIoOk) continue;
    --count;
    total -= copied[i];
  }
  (void)env.SyncDirectory(*journal);  // a run dropped by a later run, should this be lost
}

}  // namespace kav
