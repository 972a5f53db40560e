/*
 * Reaches the journal's folders by handle, one step at a time, and reads, writes and removes what
 * they hold. OpenJournal comes first: it checks the journal folder's kind, owner and mode before
 * opening it, and its handle is the parent from which RunningProcess and RemoveRun reach a run
 * through OpenChild. Both openers look at an entry before they open it and pass on the identity
 * they saw. Errors travel back as IoCode, except in RunningProcess, which folds them into its
 * answer.
 */
#include "engine/journal/journal_files.h"

#include <vector>

#include "engine/commit/replace_file.h"
#include "engine/journal/journal_format.h"

namespace kav {
namespace {

constexpr std::size_t kCopyBlock = std::size_t{1} << 16;

// Every entry, directories and hidden ones included.
constexpr std::uint32_t kEveryEntry = kAttrSpecial | kAttrReadOnly | kAttrArchive;

// Opens `path` (absolute), making the folders that are missing, for their
// owner only.
IoCode OpenMaking(Env& env, const std::string& path, std::shared_ptr<Directory>* dir) {
  if (path.empty() || !IsAbsolutePath(path)) return kIoInvalidName;
  std::size_t start = RootLength(path);
  // The root is opened as it stands, since it cannot be made; each name after it is looked up in
  // the folder opened before. On an error *dir may still hold the last folder reached, so only the
  // code tells success.
  if (IoCode code = env.OpenDirectory(path.substr(0, start), dir)) return code;
  while (start < path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    // Doubled separators and "." add no step: "/a//./b" opens "a", then "b".
    if (name.empty() || name == ".") continue;
    std::shared_ptr<Directory> child;
    IoCode code = OpenChild(env, **dir, name, &child);
    if (code == kIoFileNotFound) {
      code = env.CreateDirectory(**dir, name);
      // kIoExists means someone else made the folder since the lookup; OpenChild then decides
      // whether it is a directory.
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

}  // namespace

bool UnderTop(const std::string& top, const std::string& path, std::vector<std::string>* folders,
              std::string* name) {
  folders->clear();
  name->clear();
  if (path == top) return true;
  std::string prefix = top;
  // The separator keeps a sibling out: with top "/a", the path "/ab/c" does not start with "/a/".
  // A top such as "/" already ends in one.
  if (prefix.empty() || !IsPathSeparator(prefix.back())) prefix += kPathSeparator;
  if (!path.starts_with(prefix)) return false;
  std::size_t start = prefix.size();
  for (;;) {
    std::size_t end = start;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    const std::string part = path.substr(start, end - start);
    // A path ending in a separator fails here too, through its empty last part. Folders gathered
    // before a failure stay in *folders.
    if (part.empty() || part == "." || part == "..") return false;
    // The part that reaches the end is the file: "/a/b/c.txt" under "/a" gives the folder "b" and
    // the name "c.txt".
    if (end == path.size()) {
      *name = part;
      return true;
    }
    folders->push_back(part);
    start = end + 1;
  }
}

IoCode OpenChild(Env& env, Directory& parent, std::string_view name, std::shared_ptr<Directory>* child) {
  FileInfo info;
  if (IoCode code = env.Stat(parent, name, &info)) return code;
  if (info.kind != FileKind::kDirectory) return kIoInvalidName;
  // The identity ties the open to the entry whose kind was just checked, not merely to its name.
  return env.OpenSubdirectory(parent, name, info.id, child);
}

std::string Distrusted(const FileInfo& info) {
  static const std::int64_t user = ProgramUserId();
  if (user < 0) return {};  // no owners to tell
  if (static_cast<std::int64_t>(info.owner) != user) return "belongs to another user";
  // Octal 022 is the write bit of group and others: mode 0755 passes, 0775 leaves 020 and is
  // refused.
  if (info.mode & 022) return "may be written by others than its owner";
  return {};
}

IoCode OpenJournal(Env& env, const std::string& path, bool make, std::shared_ptr<Directory>* dir,
                   std::string* refusal) {
  refusal->clear();
  std::size_t end = path.size();
  while (end > 1 && IsPathSeparator(path[end - 1])) --end;
  std::size_t cut = end;
  while (cut > 0 && !IsPathSeparator(path[cut - 1])) --cut;
  // "/home/u/j//" splits into "/home/u/" and "j". A bare root leaves no name (cut == end), and a
  // path without a separator has no parent (cut == 0).
  if (cut == 0 || cut == end || !IsAbsolutePath(path)) return kIoInvalidName;
  const std::string parent_path = path.substr(0, cut);
  const std::string name = path.substr(cut, end - cut);
  std::shared_ptr<Directory> parent;
  IoCode code = make ? OpenMaking(env, parent_path, &parent) : env.OpenDirectory(parent_path, &parent);
  if (code != kIoOk) return code;
  FileInfo info;
  code = env.Stat(*parent, name, &info);
  if (code == kIoFileNotFound && make) {
    code = env.CreateDirectory(*parent, name);
    // A second look, so that a folder just made, here or by another process, passes the same
    // checks as an old one.
    if (code == kIoOk || code == kIoExists) code = env.Stat(*parent, name, &info);
  }
  if (code != kIoOk) return code;
  std::string why;
  if (info.kind == FileKind::kSymlink) {
    why = "is a symbolic link";
  } else if (info.kind != FileKind::kDirectory) {
    why = "is not a folder";
  } else {
    why = Distrusted(info);
  }
  if (!why.empty()) {
    *refusal = "the journal folder " + path + " " + why + "; it is not used";
    return kIoAccessDenied;
  }
  return env.OpenSubdirectory(*parent, name, info.id, dir);
}

IoCode ForEachBlock(ReadableFile& from, const std::function<IoCode(const char*, std::size_t)>& take,
                    std::uint64_t* total, std::uint64_t size) {
  std::string buffer(kCopyBlock, '\0');
  *total = 0;
  // *total is both the next offset and the count. The size is tested only between blocks, so a
  // file that grew from 100 to 300 bytes can give 300 in its first block, and the caller sees more
  // than it expected. A file that shrank ends with kIoOk and a smaller *total.
  while (*total < size) {
    std::size_t got = 0;
    if (IoCode code = from.ReadAt(*total, buffer.data(), buffer.size(), &got)) return code;
    if (got == 0) return kIoOk;
    if (IoCode code = take(buffer.data(), got)) return code;
    *total += got;
  }
  return kIoOk;
}

IoCode ReadWholeFile(Env& env, Directory& dir, std::string_view name, std::string* bytes) {
  std::unique_ptr<ReadableFile> file;
  if (IoCode code = env.OpenForRead(dir, name, &file)) return code;
  return ReadAll(*file, bytes);
}

IoCode WriteWholeFile(Env& env, Directory& dir, std::string_view name, std::string_view bytes) {
  std::unique_ptr<WritableFile> file;
  // The bytes go to "NAME.new" first, so a failed write leaves any present file of that name as it
  // was.
  IoCode code = env.CreateTemporary(dir, std::string(name) + ".new", &file);
  if (code == kIoOk) code = file->Write(bytes.data(), bytes.size());
  if (code != kIoOk) {
    DiscardTemporary(std::move(file));
    return code;
  }
  return FinishReplace(dir, name, std::move(file), env, ReplaceSteps{});
}

std::int64_t RunningProcess(Env& env, Directory& journal, const std::string& id) {
  std::shared_ptr<Directory> run;
  if (OpenChild(env, journal, id, &run) != kIoOk) return 0;
  // Taking the lock tells: it is free only once its run is gone. A run
  // takes it before its folder holds a run file, so no look at a run
  // stands in the way of the run itself.
  std::unique_ptr<WritableFile> probe;
  IoCode code = env.CreateTemporary(*run, kRunLock, &probe);
  if (code == kIoOk) {
    // The probe took the lock only to learn that it was free, and gives it back at once.
    DiscardTemporary(std::move(probe));
    return 0;
  }
  if (code != kIoInUse) return 0;  // cannot be told: nothing holds it for us
  std::string text;
  if (ReadWholeFile(env, *run, kRunLock, &text) != kIoOk) return -1;
  std::int64_t process = 0;
  std::size_t i = 0;
  // Eighteen digits at most keep the number below 10^18, within std::int64_t. "4711" followed by a
  // line end gives 4711; no leading digit, or a zero, gives -1, because 0 already means that
  // nothing runs.
  for (; i < text.size() && i < 18 && text[i] >= '0' && text[i] <= '9'; ++i) process = process * 10 + (text[i] - '0');
  return i > 0 && process > 0 ? process : -1;
}

std::string StillGoing(const std::string& id, const std::string& top, std::int64_t process) {
  return "run " + id + " in " + top + " is still going (process " +
         (process > 0 ? std::to_string(process) : std::string("unknown")) + ")";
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
  // The names are gathered and the listing closed first, so that no removal changes a folder still
  // being listed.
  listing.reset();
  for (const std::string& name : names) {
    // The first failure ends the removal with the run's folder still there; a later call lists and
    // removes what is left.
    if ((code = env.Remove(*dir, name)) != kIoOk) return code;
  }
  // The folder's own handle is released before its removal, which an open handle can hold up on
  // Windows.
  dir.reset();
  return env.Remove(journal, id);
}

}  // namespace kav
