#include "engine/journal/run_catalogue.h"

#include <algorithm>
#include <memory>

#include "engine/journal/journal_files.h"

namespace kav {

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
      case ReadStatus::kLaterVersion:
        break;
    }
  }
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
  run->files = log.records.size();
  for (const Record& r : log.records) {
    run->bytes += r.original.size;
    if (r.copied) run->copied_bytes += r.original.size;
  }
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
    if (ReadRun(env, *journal, id, &run, nullptr, /*verify=*/true, reporter)) runs.push_back(std::move(run));
  }
  return runs;
}

IoCode ForgetRuns(Env& env, const std::string& journal_directory, std::string* refusal) {
  std::shared_ptr<Directory> journal;
  std::string why;
  IoCode code = OpenJournal(env, journal_directory, /*make=*/false, &journal, &why);
  if (refusal) *refusal = why;
  if (code == kIoFileNotFound) return kIoOk;
  if (code != kIoOk) return code;
  for (const std::string& id : RunNames(env, *journal)) {
    KeptRun run;
    if (!ReadRun(env, *journal, id, &run, nullptr, /*verify=*/false, nullptr)) continue;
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
