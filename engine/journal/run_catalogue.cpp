/*
 * Lists, reads, chooses and removes the kept runs in a journal folder. ReadRun is the core: it
 * checks the folder, parses the run file, then takes the run's counts from its totals or works
 * them out from its log. The other functions open the journal, take RunNames' oldest-first order
 * and call ReadRun on each name, skipping those it returns false for. Listing cross-checks totals
 * against logs, while choosing, forgetting and pruning settle for the totals where they can be
 * read. RunningProcess is asked before any run is removed.
 */
#include "engine/journal/run_catalogue.h"

#include <algorithm>
#include <memory>

#include "engine/journal/journal_files.h"

namespace kav {
namespace {

// Whether the file a record names is still the very file the run read,
// looked at by its path (folders opened once in turn): a run cut off kept
// some files it never replaced.
class StillAsRead {
 public:
  explicit StillAsRead(Env& env) : env_(env) {}
  // False also when the folder cannot be opened or the file is gone, so ReadRun counts such a
  // record as replaced. Only the last folder is held open, which suits records that follow one
  // another in the same folder; a failed open is tried again at the next record.
  bool operator()(const Record& r) {
    const std::string folder = SplitPath(r.path);
    if (folder != folder_ || !dir_) {
      folder_ = folder;
      dir_.reset();
      if (env_.OpenDirectory(folder, &dir_) != kIoOk) dir_.reset();
    }
    FileInfo now;
    return dir_ && env_.Stat(*dir_, std::string_view(r.path).substr(folder.size()), &now) == kIoOk &&
           SameVersion(now, r.original);
  }

 private:
  Env& env_;
  std::string folder_;
  std::shared_ptr<Directory> dir_;
};

}  // namespace

// Sorted oldest first: PruneRuns relies on this to drop the oldest, and ChooseRunToUndo walks it
// backwards to meet the newest. A listing that cannot be opened gives no names, the same as an
// empty journal.
std::vector<std::string> RunNames(Env& env, Directory& journal) {
  std::vector<std::string> names;
  std::unique_ptr<Listing> listing;
  if (env.OpenListing(journal, "*", kAttrDirectory, &listing) != kIoOk) return names;
  DirEntry entry;
  while (listing->Next(&entry)) {
    if ((entry.attributes & kAttrDirectory) && IsRunName(entry.name)) names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// False means there is no run here to speak of; a run that is damaged or of a later version still
// returns true, with its flag set. Callers must look at the flags before relying on the counts.
// Passing `records` or `verify` forces the log to be read even when the totals are good.
bool ReadRun(Env& env, Directory& journal, const std::string& id, KeptRun* run, std::vector<Record>* records,
             bool verify, JournalReporter* reporter) {
  if (records) records->clear();
  if (!IsRunName(id)) return false;
  FileInfo info;
  if (env.Stat(journal, id, &info) != kIoOk || info.kind != FileKind::kDirectory) return false;
  // Another's folder is not ours to read, nor to remove.
  if (std::string why = Distrusted(info); !why.empty()) {
    DamageTo{reporter, id, ""}(0, "its folder " + why + "; it is not read");
    return false;
  }
  std::shared_ptr<Directory> dir;
  if (env.OpenSubdirectory(journal, id, info.id, &dir) != kIoOk) return false;
  std::string text;
  if (ReadWholeFile(env, *dir, kRunFile, &text) != kIoOk) return false;
  *run = KeptRun{};
  run->id = id;
  RunHeader header;
  switch (ParseRun(text, &header, DamageTo{reporter, id, kRunFile})) {
    case ReadStatus::kAbsent:
      return false;
    case ReadStatus::kLaterVersion:
      // The top is left unset, so ChooseRunToUndo can never match such a run to a folder and
      // offers it only as one from elsewhere.
      run->version = header.version;
      run->later_version = true;
      return true;
    case ReadStatus::kDamaged:
      // Ours by its version line, but what it did cannot be told.
      run->damaged = true;
      return true;
    case ReadStatus::kRead:
      break;
  }
  run->version = header.version;
  run->when_ns = header.when_ns;
  run->top = std::move(header.top);
  run->pairs = std::move(header.pairs);
  FileInfo mark;
  run->undone = env.Stat(*dir, kUndoneMark, &mark) == kIoOk;
  run->all_or_nothing = header.all_or_nothing;
  if (run->all_or_nothing) run->finished = env.Stat(*dir, kFinishedMark, &mark) == kIoOk;

  RunTotals totals;
  bool have_totals = false;
  if (ReadWholeFile(env, *dir, kTotalsFile, &text) == kIoOk) {
    switch (ParseTotals(text, run->version, &totals, DamageTo{reporter, id, kTotalsFile})) {
      case ReadStatus::kRead:
        have_totals = true;
        break;
      case ReadStatus::kDamaged:
      case ReadStatus::kAbsent:
        run->damaged = true;
        break;
      // Neither damage nor usable totals: the counts then come from the log, as for a run without
      // totals.
      case ReadStatus::kLaterVersion:
        break;
    }
  }
  // The cheap way out: the log is not opened, so damage in it goes unnoticed here.
  if (have_totals && !records && !verify) {
    run->files = static_cast<std::size_t>(totals.files);
    run->bytes = totals.bytes;
    run->copied_bytes = totals.copied;
    return true;
  }
  // A run cut off before its first record left no log.
  text.clear();
  (void)ReadWholeFile(env, *dir, kLogFile, &text);
  const DamageTo damage{reporter, id, kLogFile};
  LogContents log = ParseLog(text, run->version, damage);
  if (log.status != ReadStatus::kRead) run->damaged = true;
  // Only a file the run walked is the run's: a record that names another
  // was not written by it, and nothing after it is trusted.
  std::vector<std::string> folders;
  std::string name;
  // The first offending record cuts the list: if the third of five lies outside, two are kept. A
  // top that is not absolute rejects the very first record.
  auto outside = std::find_if(log.records.begin(), log.records.end(), [&](const Record& r) {
    return !IsAbsolutePath(run->top) || !UnderTop(run->top, r.path, &folders, &name);
  });
  if (outside != log.records.end()) {
    damage(outside->line, "a record names a file outside the run's folder");
    run->damaged = true;
    log.records.erase(outside, log.records.end());
    log.status = ReadStatus::kDamaged;
  }
  // A run that ended named its files: a log that ends early lost some.
  if (have_totals && log.status == ReadStatus::kRead && (log.cut_off || log.records.size() != totals.files)) {
    damage(1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
           "the log ends with " + std::to_string(log.records.size()) + " of the " + std::to_string(totals.files) +
               " files the run's totals name");
    run->damaged = true;
  }
  // A run that did not end (killed, or still going) replaced the files it
  // kept that are no longer what it read.
  StillAsRead unreplaced(env);
  run->files = 0;
  for (const Record& r : log.records) {
    // With totals every trusted record counts and no file is looked at.
    if (!have_totals && unreplaced(r)) continue;
    ++run->files;
    run->bytes += r.original.size;
    if (r.copied) run->copied_bytes += r.original.size;
  }
  // Moved only after the counting above, and in full: records of files that were never replaced
  // are handed over too, though not counted.
  if (records) *records = std::move(log.records);
  return true;
}

std::vector<KeptRun> ListRuns(Env& env, const std::string& journal_directory, JournalReporter* reporter,
                              std::string* refusal) {
  std::vector<KeptRun> runs;
  std::shared_ptr<Directory> journal;
  std::string why;
  if (OpenJournal(env, journal_directory, /*make=*/false, &journal, &why) != kIoOk) {
    if (refusal) *refusal = why;
    return runs;
  }
  for (const std::string& id : RunNames(env, *journal)) {
    KeptRun run;
    if (!ReadRun(env, *journal, id, &run, nullptr, /*verify=*/true, reporter)) continue;
    run.process = RunningProcess(env, *journal, id);
    runs.push_back(std::move(run));
  }
  return runs;
}

// Compares text only and touches no disk. With folder "/a/b", the path "/a/b/c" passes because a
// separator follows the match, while "/a/bc" fails at the "c".
bool AtOrBelow(std::string_view path, std::string_view folder) {
  auto trim = [](std::string_view p) {
    // Trimming stops at the root, since a root trimmed to nothing would be turned away below as an
    // empty folder.
    const std::size_t root = IsAbsolutePath(p) ? RootLength(p) : 0;
    while (p.size() > root && IsPathSeparator(p.back())) p.remove_suffix(1);
    return p;
  };
  // On Windows names are the same in either case, and both separators
  // separate.
  auto same = [](char a, char b) {
#ifdef _WIN32
    if (IsPathSeparator(a) && IsPathSeparator(b)) return true;
    // Only A to Z are folded; other letters must match byte for byte.
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
#endif
    return a == b;
  };
  path = trim(path);
  folder = trim(folder);
  if (folder.empty() || path.size() < folder.size()) return false;
  for (std::size_t i = 0; i < folder.size(); ++i)
    if (!same(path[i], folder[i])) return false;
  // A root folder keeps its trailing separator, so the character after the match is already a
  // name; hence the test of the folder's own last character.
  return path.size() == folder.size() || IsPathSeparator(folder.back()) || IsPathSeparator(path[folder.size()]);
}

IoCode ChooseRunToUndo(Env& env, const std::string& journal_directory, const std::string& folder,
                       UndoChoice* choice, std::string* refusal) {
  *choice = UndoChoice{};
  std::shared_ptr<Directory> journal;
  IoCode code = OpenJournal(env, journal_directory, /*make=*/false, &journal, refusal);
  if (code == kIoFileNotFound) return kIoOk;
  if (code != kIoOk) return code;
  const std::vector<std::string> names = RunNames(env, *journal);
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    KeptRun run;
    if (!ReadRun(env, *journal, *name, &run, nullptr, /*verify=*/false, nullptr)) continue;
    // Either may contain the other: a run over "/a/b" is found from "/a" as well as from "/a/b/c".
    const bool here = !run.top.empty() && (AtOrBelow(folder, run.top) || AtOrBelow(run.top, folder));
    if (run.undone) {
      // Remembers the newest undone run, but the search goes on; an older run that can still be
      // undone clears it again.
      if (here && choice->undone.empty()) choice->undone = *name;
      continue;
    }
    if (run.files == 0 && !run.damaged && !run.later_version) continue;
    if (here) {
      choice->id = *name;
      choice->undone.clear();
      run.process = RunningProcess(env, *journal, *name);
      choice->run = std::move(run);
      break;
    }
    if (choice->elsewhere.id.empty()) choice->elsewhere = std::move(run);
  }
  return kIoOk;
}

// Lines alternate between search and replacement: "a\nb\nc\nd" becomes 'a' -> 'b', 'c' -> 'd'. The
// loop also runs with `start` at the very end, so "a\n" gives 'a' -> '', a replacement by nothing.
std::string PairsLine(std::string_view lines, std::string (*shown)(std::string_view)) {
  std::string line;
  std::size_t start = 0;
  for (int i = 0; start <= lines.size(); ++i) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string_view::npos) end = lines.size();
    const std::string text = "'" + shown(lines.substr(start, end - start)) + "'";
    line += i == 0 ? text : i % 2 ? " -> " + text : ", " + text;
    start = end + 1;
  }
  return line;
}

IoCode ForgetRuns(Env& env, const std::string& journal_directory, std::string* refusal) {
  std::shared_ptr<Directory> journal;
  std::string why;
  IoCode code = OpenJournal(env, journal_directory, /*make=*/false, &journal, &why);
  if (refusal) *refusal = why;
  if (code == kIoFileNotFound) return kIoOk;
  if (code != kIoOk) return code;
  std::vector<std::string> runs;
  // All runs are checked before the first is removed, so one still going leaves the whole journal
  // as it was.
  for (const std::string& id : RunNames(env, *journal)) {
    KeptRun run;
    if (!ReadRun(env, *journal, id, &run, nullptr, /*verify=*/false, nullptr)) continue;
    // Nothing is dropped while a run goes on: its files are still coming.
    if (std::int64_t process = RunningProcess(env, *journal, id)) {
      if (refusal) *refusal = StillGoing(id, run.top, process);
      return kIoInUse;
    }
    runs.push_back(id);
  }
  for (const std::string& id : runs) {
    // The first failure stops the work; runs already removed stay removed.
    if ((code = RemoveRun(env, *journal, id)) != kIoOk) return code;
  }
  return env.SyncDirectory(*journal);
}

void PruneRuns(Env& env, const std::string& journal_directory, const JournalLimits& limits,
               const std::string& keep) {
  std::shared_ptr<Directory> journal;
  std::string refusal;
  if (OpenJournal(env, journal_directory, /*make=*/false, &journal, &refusal) != kIoOk) return;
  std::vector<std::string> names;
  std::vector<std::uint64_t> copied;
  std::uint64_t total = 0;
  for (const std::string& id : RunNames(env, *journal)) {
    KeptRun run;
    if (!ReadRun(env, *journal, id, &run, nullptr, /*verify=*/false, nullptr)) continue;
    names.push_back(id);
    copied.push_back(run.copied_bytes);
    total += run.copied_bytes;
  }
  std::size_t count = names.size();
  // Both numbers fall only when a removal succeeds, so a run passed over still counts and a newer
  // one goes instead. With runs A to D, a limit of 2 and A still going, B and C are removed.
  for (std::size_t i = 0; i < names.size() && (count > limits.runs || total > limits.copied_bytes); ++i) {
    if (names[i] == keep || RunningProcess(env, *journal, names[i]) != 0) continue;
    // A run that cannot be dropped now is dropped by a later run.
    if (RemoveRun(env, *journal, names[i]) != kIoOk) continue;
    --count;
    total -= copied[i];
  }
  (void)env.SyncDirectory(*journal);  // a run dropped by a later run, should this be lost
}

}  // namespace kav
