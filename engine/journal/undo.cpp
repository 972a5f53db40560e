#include "engine/journal/undo.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>

#include "engine/commit/replace_file.h"
#include "engine/crc32c.h"
#include "engine/journal/journal_files.h"
#include "engine/journal/run_catalogue.h"

namespace kav {
namespace {

class Collect : public JournalReporter {
 public:
  explicit Collect(std::vector<JournalDamage>* to) : to_(to) {}
  void Damage(const JournalDamage& damage) override { to_->push_back(damage); }

 private:
  std::vector<JournalDamage>* to_;
};

// The CRC-32C of what `file` holds, found `expected` bytes long, and its
// size.
IoCode Checksum(ReadableFile& file, std::uint64_t expected, std::uint32_t* crc, std::uint64_t* size) {
  *crc = 0;
  return ForEachBlock(
      file,
      [&](const char* data, std::size_t n) {
        *crc = Crc32c(*crc, data, n);
        return kIoOk;
      },
      size, expected);
}

enum class Restore { kDone, kAlreadyBack, kNothingToDo, kLeftAlone, kNotRestored };

// Gives the file `name` of `dir` the original of `r`, kept in `run`, if the
// file still holds the text the run wrote.
Restore RestoreFile(Env& env, Directory& run, Directory& dir, std::string_view name, const Record& r,
                    IoCode* failure, std::string* why) {
  *failure = kIoOk;
  FileInfo now;
  if (env.Stat(dir, name, &now) != kIoOk) return Restore::kLeftAlone;
  // A run cut off between a file's record and its rename left it as it was.
  if (SameVersion(now, r.original)) return Restore::kNothingToDo;
  if (now.kind != FileKind::kRegular) return Restore::kLeftAlone;

  // What the file holds now: the run's text (by the file the run made,
  // where known, and by the text's size and checksum), the original, or
  // something else.
  std::unique_ptr<ReadableFile> current;
  if (env.OpenForRead(dir, name, &current) != kIoOk || !SameVersion(current->Info(), now)) {
    return Restore::kLeftAlone;
  }
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  const bool may_hold_either = now.size == r.new_size || now.size == r.original.size;
  if (may_hold_either) {
    if (IoCode code = Checksum(*current, now.size, &crc, &size)) {
      *failure = code;
      return Restore::kDone;
    }
    if (size != now.size) return Restore::kLeftAlone;  // written to meanwhile
  }
  // The text tells, whichever file holds it now: an undo of a later run
  // may have put the same text back in a file of its own. Only the one-line
  // records of the earlier form have nothing but the file's identity.
  const bool holds_new = r.has_new_text ? may_hold_either && now.size == r.new_size && crc == r.new_crc
                                        : r.made && SameVersion(now, r.replacement);

  const std::string kept = KeptName(r.number);
  if (!holds_new) {
    // An undo cut off, or made at once by another, gave it back already.
    if (!may_hold_either || now.size != r.original.size) return Restore::kLeftAlone;
    std::uint32_t original_crc = r.original_crc;
    if (!r.has_original_crc) {
      std::unique_ptr<ReadableFile> source;
      std::uint64_t kept_size = 0;
      if (env.OpenForRead(run, kept, &source) != kIoOk || Checksum(*source, r.original.size, &original_crc, &kept_size) != kIoOk ||
          kept_size != r.original.size) {
        return Restore::kLeftAlone;
      }
    }
    return crc == original_crc ? Restore::kAlreadyBack : Restore::kLeftAlone;
  }

  // The original as kept: the run's own copy, or the very file the run
  // read, unchanged since. Opening refuses a link, a FIFO or a device.
  std::unique_ptr<ReadableFile> source;
  IoCode code = env.OpenForRead(run, kept, &source);
  if (code == kIoFileNotFound || code == kIoAccessDenied) {
    *why = code == kIoFileNotFound ? "its kept original is gone" : "its kept original is not a file";
    return Restore::kNotRestored;
  }
  if (code != kIoOk) {
    *failure = code;
    return Restore::kDone;
  }
  const FileInfo& kept_info = source->Info();
  if (r.copied) {
    if (std::string distrusted = Distrusted(kept_info); !distrusted.empty()) {
      *why = "its kept original " + distrusted;
      return Restore::kNotRestored;
    }
  } else if (!SameVersion(kept_info, r.original)) {
    *why = "its kept original has changed since the run";
    return Restore::kNotRestored;
  }
  if (kept_info.size != r.original.size) {
    *why = "its kept original is not the text the run read";
    return Restore::kNotRestored;
  }
  ExtendedAttributes attributes;
  // A second name is the file, with its own attributes; a copy has none,
  // and the run gave the file's to the text it made.
  code = (r.copied ? *current : *source).ReadAttributes(&attributes);
  current.reset();
  std::unique_ptr<WritableFile> temp;
  if (code == kIoOk) code = CreateTemporaryWaiting(env, dir, kTempFileName, &temp, [] { return false; });
  std::uint32_t kept_crc = 0;
  std::uint64_t copied = 0;
  if (code == kIoOk) {
    code = ForEachBlock(
        *source,
        [&](const char* data, std::size_t n) {
          kept_crc = Crc32c(kept_crc, data, n);
          return temp->Write(data, n);
        },
        &copied, r.original.size);
  }
  if (code != kIoOk) {
    DiscardTemporary(std::move(temp));
    *failure = code;
    return Restore::kDone;
  }
  if (copied != r.original.size || (r.has_original_crc && kept_crc != r.original_crc)) {
    DiscardTemporary(std::move(temp));
    *why = "its kept original is not the text the run read";
    return Restore::kNotRestored;
  }
  const FileMetadata metadata{r.mode_before, r.original.owner, r.original.group, &attributes};
  ReplaceSteps steps;
  steps.metadata = &metadata;
  // Only the file that was checked is replaced; a later edit stands.
  steps.expected = &now;
  const char* operation = "";
  code = FinishReplace(dir, name, std::move(temp), env, steps, &operation);
  // Changed, or gone, since it was checked.
  if (code != kIoOk && std::string_view(operation) == "check the file") return Restore::kLeftAlone;
  *failure = code;
  return Restore::kDone;
}

// The folders of a run's files, each opened once, from the run's top down,
// never through a link: however deep, a file is reached through handles.
class Folders {
 public:
  Folders(Env& env, const std::string& top) : env_(env), top_(top) {}

  // The folder holding `path` and its name there; false with *code when it
  // cannot be reached (kIoFileNotFound: it is gone).
  bool Find(const std::vector<std::string>& folders, std::string* name, std::shared_ptr<Directory>* dir,
            IoCode* code) {
    *code = kIoOk;
    std::string key;
    std::shared_ptr<Directory> at;
    if (name->empty()) {
      // A run of one file: its folder is the top's.
      std::size_t cut = top_.size();
      while (cut > 0 && !IsPathSeparator(top_[cut - 1])) --cut;
      *name = top_.substr(cut);
      key = "\n";  // no folder name holds a line end
      if (auto found = open_.find(key); found != open_.end()) {
        *dir = found->second;
        return true;
      }
      *code = env_.OpenDirectory(cut == 0 ? "." : top_.substr(0, cut), &at);
      if (*code != kIoOk) return false;
      open_[key] = at;
      *dir = at;
      return true;
    }
    if (auto found = open_.find(key); found != open_.end()) {
      at = found->second;
    } else {
      if ((*code = env_.OpenDirectory(top_, &at)) != kIoOk) return false;
      open_[key] = at;
    }
    for (const std::string& folder : folders) {
      key += kPathSeparator;
      key += folder;
      if (auto found = open_.find(key); found != open_.end()) {
        at = found->second;
        continue;
      }
      std::shared_ptr<Directory> child;
      if ((*code = OpenChild(env_, *at, folder, &child)) != kIoOk) return false;
      open_[key] = child;
      at = std::move(child);
    }
    *dir = std::move(at);
    return true;
  }

 private:
  Env& env_;
  const std::string top_;
  std::map<std::string, std::shared_ptr<Directory>> open_;
};

}  // namespace

UndoOutcome UndoRun(Env& env, const std::string& journal_directory, const std::string& id,
                    const std::function<void(const UndoOutcome&)>& starting) {
  UndoOutcome outcome;
  std::shared_ptr<Directory> journal;
  if (IoCode code = OpenJournal(env, journal_directory, /*make=*/false, &journal, &outcome.refused)) {
    if (code != kIoFileNotFound && outcome.refused.empty()) outcome.failed.emplace_back(journal_directory, code);
    return outcome;
  }
  // A run's name, never a way out of the journal.
  if (!id.empty() && !IsRunName(id)) return outcome;
  outcome.id = id;
  KeptRun run;
  std::vector<Record> records;
  if (id.empty()) {
    // The latest run not undone yet that replaced anything, or whose
    // damage hides what it replaced.
    std::string undone;
    const std::vector<std::string> names = RunNames(env, *journal);
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
      if (!ReadRun(env, *journal, *name, &run, nullptr, /*verify=*/false, nullptr)) continue;
      if (run.undone) {
        if (undone.empty()) undone = *name;
        continue;
      }
      if (run.files == 0 && !run.damaged && !run.later_version) continue;
      outcome.id = *name;
      break;
    }
    if (outcome.id.empty()) {
      if (undone.empty()) return outcome;
      outcome.found = outcome.already_undone = true;
      outcome.id = undone;
      return outcome;
    }
  } else if (!ReadRun(env, *journal, id, &run, nullptr, /*verify=*/false, nullptr)) {
    return outcome;
  }
  outcome.found = true;
  if (run.undone) {
    outcome.already_undone = true;
    return outcome;
  }
  const std::string run_path = journal_directory + kPathSeparator + outcome.id;
  std::shared_ptr<Directory> dir;
  if (IoCode code = OpenChild(env, *journal, outcome.id, &dir)) {
    outcome.failed.emplace_back(run_path, code);
    return outcome;
  }
  // One undo of a run at a time; a second waits, then finds the files back.
  std::unique_ptr<WritableFile> lock_file;
  if (IoCode code = CreateTemporaryWaiting(env, *dir, kUndoLock, &lock_file, [] { return false; })) {
    outcome.failed.emplace_back(run_path, code);
    return outcome;
  }
  // Let go however the undo ends.
  struct HeldLock {
    std::unique_ptr<WritableFile> file;
    ~HeldLock() { DiscardTemporary(std::move(file)); }
  } lock{std::move(lock_file)};
  Collect collect(&outcome.damage);
  if (!ReadRun(env, *journal, outcome.id, &run, &records, /*verify=*/true, &collect)) {
    outcome.found = false;  // gone meanwhile
    return outcome;
  }
  if (run.later_version) {
    outcome.later_version = true;
    return outcome;
  }
  // Made meanwhile by the undo this one waited for.
  if (run.undone) {
    outcome.already_undone = true;
    return outcome;
  }
  outcome.top = run.top;
  outcome.pairs = run.pairs;
  // Its files are still coming: an undo now would leave the rest replaced,
  // with the run marked undone.
  if ((outcome.running = RunningProcess(env, *journal, outcome.id)) != 0) {
    return outcome;
  }
  // Without its top, no record can be shown to be the run's.
  if (run.top.empty() || !IsAbsolutePath(run.top)) {
    if (outcome.damage.empty()) {
      outcome.damage.push_back(JournalDamage{outcome.id, std::string(kRunFile), 1, "the run's folder is not known"});
    }
    return outcome;
  }

  if (starting) starting(outcome);
  // The last change first, should a file have been replaced twice.
  // Each directory is synced once, after its files, and before the run is
  // marked undone: an undo cut off is simply made again.
  Folders folders(env, run.top);
  std::vector<std::pair<std::string, std::shared_ptr<Directory>>> to_sync;
  std::unordered_set<const Directory*> seen;
  std::vector<std::string> below;
  std::string name;
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    if (!UnderTop(run.top, r->path, &below, &name)) continue;  // read as damage already
    std::shared_ptr<Directory> in;
    IoCode failure = kIoOk;
    if (!folders.Find(below, &name, &in, &failure)) {
      if (failure == kIoFileNotFound || failure == kIoInvalidName) {
        outcome.left_alone.push_back(r->path);
      } else {
        outcome.failed.emplace_back(r->path, failure);
      }
      continue;
    }
    std::string why;
    switch (RestoreFile(env, *dir, *in, name, *r, &failure, &why)) {
      case Restore::kDone:
        if (failure != kIoOk) {
          outcome.failed.emplace_back(r->path, failure);
          break;
        }
        if (seen.insert(in.get()).second) to_sync.emplace_back(in->Path(), in);
        [[fallthrough]];
      case Restore::kAlreadyBack:
        outcome.restored.push_back(r->path);
        break;
      case Restore::kNothingToDo:
        break;
      case Restore::kLeftAlone:
        outcome.left_alone.push_back(r->path);
        break;
      case Restore::kNotRestored:
        outcome.not_restored.emplace_back(r->path, why);
        break;
    }
  }
  for (const auto& [directory, synced] : to_sync) {
    if (IoCode code = env.SyncDirectory(*synced)) outcome.failed.emplace_back(directory, code);
  }
  std::reverse(outcome.restored.begin(), outcome.restored.end());
  std::reverse(outcome.left_alone.begin(), outcome.left_alone.end());
  std::reverse(outcome.not_restored.begin(), outcome.not_restored.end());
  std::sort(outcome.damage.begin(), outcome.damage.end(),
            [](const JournalDamage& a, const JournalDamage& b) { return a.line < b.line; });
  // A run whose records are not whole, or whose originals are not what it
  // read, is not done with: it stays to be looked at.
  if (outcome.failed.empty() && outcome.damage.empty() && outcome.not_restored.empty()) {
    IoCode code = env.CreateDirectory(*dir, kUndoneMark);
    if (code == kIoOk) code = env.SyncDirectory(*dir);
    if (code != kIoOk && code != kIoExists) outcome.failed.emplace_back(run_path, code);
  }
  return outcome;
}

}  // namespace kav
