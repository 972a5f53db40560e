#include "engine/run/directory_walker.h"

#include <deque>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/errors.h"
#include "engine/run/file_rewriter.h"
#include "engine/run/run_state.h"
#include "engine/run/run_report.h"
#include "engine/run/run_summary.h"
#include "engine/run/run_window.h"
#include "platform/env.h"

namespace kav {
namespace {

// How many files of a directory are listed before they are handed over,
// when they are read ahead.
constexpr std::size_t kLookahead = 32;

constexpr std::string_view kPromptCaption = "File is ReadOnly or System";
constexpr std::string_view kPromptLine2 = "The attribute is ReadOnly or System for this file";
constexpr std::string_view kPromptLine3 =
    "Click Yes to process it, No to skip it, or Abort to cancel the scanning process.";

// One walk of a run. Holds what the file pass needs between entries; a file
// pass never encloses another, so one set of names serves every directory.
// Each directory is walked through a handle opened when the walk enters it,
// so a directory swapped for a link meanwhile leads nowhere else.
class Walk {
 public:
  Walk(RunState& state, RunWindow& window, Env& env, FileRewriter& files, RunReport* report)
      : state_(state), window_(window), env_(env), files_(files), report_(report) {}

  void Start(const std::string& text) {
    if (state_.NamedFiles) return TakeNamed(*state_.NamedFiles);
    // The directory picker changes the current directory, also during a run;
    // a relative start directory is therefore tied to where the run began.
    std::string start = text;
    std::string current;
    if (!state_.PathsAsTyped && !IsAbsolutePath(text) && env_.GetCurrentDirectory(&current) == kIoOk) {
      start = AbsolutePath(current, text);
    }
    if (state_.AcceptFileTarget && StartAtFile(start)) return;
    if (!start.empty() && IsPathSeparator(start.back())) start.pop_back();
    std::shared_ptr<Directory> dir;
    IoCode code = env_.OpenDirectory(start.empty() ? "/" : start, &dir);
    if (code == kIoTooManyOpenFiles) throw EInOutError(code, start);
    if (code != kIoOk || !Enter(dir, start, /*is_start=*/true)) throw EDirectoryNotFound(text);
  }

 private:
  // A file named directly is taken alone, whatever the pattern says. False
  // when `start` names no regular file.
  bool StartAtFile(const std::string& start) {
    const std::string parent = SplitPath(start);
    const std::string name = start.substr(parent.size());
    if (name.empty()) return false;  // "dir/" names a directory
    std::shared_ptr<Directory> dir;
    if (env_.OpenDirectory(parent.empty() ? "." : parent, &dir) != kIoOk) return false;
    FileInfo info;
    if (env_.Stat(*dir, name, &info) != kIoOk || info.kind != FileKind::kRegular) return false;
    if (name != kTempFileName) File(dir, start, name, kAttrArchive | ReadOnlyBit(info));
    return true;
  }

  // Files named one by one. Each is looked up through a handle of its
  // directory without following a link in its last step, as a walk finds
  // it, and taken once: a file is known by its identity, and by its
  // directory and name, which a commit leaves while giving it a new one.
  // One that cannot be looked up or is no regular file is reported, and the
  // run goes on.
  void TakeNamed(const std::vector<std::string>& paths) {
    std::set<FileId> files;
    std::set<std::pair<FileId, std::string>> names;
    std::shared_ptr<Directory> dir;
    std::string dir_part;  // of the path `dir` was opened for
    for (const std::string& path : paths) {
      if (state_.StopRequested) break;
      ProgressTick(state_, window_);
      const std::string parent = SplitPath(path);
      const std::string name = path.substr(parent.size());
      IoCode code = kIoOk;
      if (!dir || parent != dir_part) {
        dir.reset();
        dir_part = parent;
        code = env_.OpenDirectory(parent.empty() ? "." : parent, &dir);
        if (code == kIoTooManyOpenFiles) throw EInOutError(code, parent, "open directory");
      }
      FileInfo info;
      if (code == kIoOk) code = env_.Stat(*dir, name.empty() ? "." : name, &info);
      if (code == kIoTooManyOpenFiles) throw EInOutError(code, path, "open");
      if (code != kIoOk || info.kind != FileKind::kRegular) {
        if (report_) report_->FileNotTaken({path, code, code == kIoOk ? KindText(info.kind) : std::string()});
        continue;
      }
      if (name == kTempFileName) continue;  // our own work in progress
      const bool again = !files.insert(info.id).second;
      if (!names.insert({dir->Id(), name}).second || again) continue;
      File(dir, path, name, kAttrArchive | ReadOnlyBit(info));
    }
  }

  static std::string KindText(FileKind kind) {
    switch (kind) {
      case FileKind::kDirectory: return "a directory";
      case FileKind::kSymlink: return "a symbolic link";
      default: return "a FIFO, socket or device";
    }
  }

  // False when the directory could not be listed at all; the start
  // directory then gets no second try.
  bool Enter(const std::shared_ptr<Directory>& dir, const std::string& d, bool is_start) {
    // However many ways lead to a directory (bind mounts), it is walked once,
    // so that no file of it is handled twice.
    if (!walked_.insert(dir->Id()).second) return true;
    WalkFilter* filter = state_.Selection;
    if (filter) filter->EnterDirectory(env_, *dir, relative_);
    struct Leave {
      WalkFilter* filter;
      ~Leave() {
        if (filter) filter->LeaveDirectory();
      }
    } leave{filter};
    // The first reason a listing of d failed; kIoOk while none did.
    IoCode unlisted = kIoOk;
    bool listed = false;
    if (state_.Recurse) {
      listed = SubdirectoryPass(dir, d, &unlisted);
      if (!listed && is_start) return false;
    }
    if (state_.StopRequested) {
      listed = true;
    } else {
      const bool files_listed = FilePass(dir, d, &unlisted);
      if (!listed && !files_listed && is_start) return false;
      listed = listed || files_listed;
    }
    // Counted as empty (or only partly walked), but the user hears of it.
    if (unlisted != kIoOk) NotListed(d, unlisted);
    return listed;
  }

  void NotListed(const std::string& d, IoCode code) {
    if (report_) report_->DirectoryNotListed(d, code);
  }

  // Opens a listing of the directory; null when it cannot be listed, the
  // reason then in *unlisted. Running out of descriptors ends the run:
  // passing a subtree over would look like success.
  std::unique_ptr<Listing> Open(Directory& dir, const std::string& d, const std::string& pattern,
                                std::uint32_t requested, IoCode* unlisted) {
    std::unique_ptr<Listing> listing;
    IoCode code = env_.OpenListing(dir, pattern, requested, &listing);
    if (code == kIoTooManyOpenFiles) throw EInOutError(code, d, "list");
    if (code != kIoOk) {
      listing.reset();
      if (*unlisted == kIoOk) *unlisted = code;
    }
    return listing;
  }

  bool SubdirectoryPass(const std::shared_ptr<Directory>& dir, const std::string& d,
                        IoCode* unlisted) {
    std::uint32_t requested = kAttrDirectory | kListDirectoriesOnly;
    if (state_.IncludeHiddenDirs) requested |= kAttrHidden | kAttrSystem;
    WalkFilter* filter = state_.Selection;
    const bool hidden = filter && filter->TakesHidden();
    if (hidden) requested |= kAttrHidden;
    std::unique_ptr<Listing> listing = Open(*dir, d, "*.*", requested, unlisted);
    if (!listing) return false;
    DirEntry entry;
    while (listing->Next(&entry)) {
      ProgressTick(state_, window_);
      // A leading full stop passes over "." and ".." and every dot directory.
      const bool dot = entry.name.starts_with('.');
      const bool takes_dot = hidden && entry.name != "." && entry.name != ".." && entry.name != ".git";
      if ((!dot || takes_dot) && (entry.attributes & kAttrDirectory) != 0 &&
          (!filter || filter->TakesDirectory(relative_, entry.name))) {
        const std::string path = d + kPathSeparator + entry.name;
        const std::size_t relative_size = relative_.size();
        relative_ += entry.name;
        relative_ += '/';
        struct Back {
          std::string& relative;
          std::size_t size;
          ~Back() { relative.resize(size); }
        } back{relative_, relative_size};
        // Entered only if it is still the directory that was listed.
        std::shared_ptr<Directory> sub;
        IoCode code = env_.OpenSubdirectory(*dir, entry.name, entry.id, &sub);
        if (code == kIoTooManyOpenFiles) throw EInOutError(code, path, "open directory");
        if (code == kIoOk) {
          Enter(sub, path, /*is_start=*/false);
        } else {
          NotListed(path, code);
        }
      }
      if (state_.StopRequested) break;
    }
    return true;
  }

  bool FilePass(const std::shared_ptr<Directory>& dir, const std::string& d, IoCode* unlisted) {
    // When the files are read ahead, whether one is read-only is told by
    // the file read, and the listing need not look at them.
    const std::size_t lookahead = files_.ReadsAhead() ? kLookahead : 1;
    const std::uint32_t unlooked = lookahead > 1 ? kListFilesUnlooked : 0;
    WalkFilter* filter = state_.Selection;
    const std::uint32_t hidden = filter && filter->TakesHidden() ? kAttrHidden : 0;
    std::unique_ptr<Listing> listing = Open(
        *dir, d, state_.Wildcard, kAttrReadOnly | kAttrArchive | state_.ExtraFileAttributes | unlooked | hidden,
        unlisted);
    if (!listing) return false;
    // Names handled in this pass: a rewritten file is a new entry of the same
    // name, which the listing may yield again, anywhere after the first time.
    handled_.clear();
    // The files to come are named to the rewriter ahead of time, when it
    // reads ahead; whatever is left named when the pass ends is forgotten.
    struct Forget {
      FileRewriter& files;
      ~Forget() { files.DropReadAhead(); }
    } forget{files_};
    ahead_.clear();
    // Files asked about are not named: the question comes first.
    auto name_ahead = [&](const DirEntry& entry) {
      if (lookahead > 1 && !MayAsk(entry.attributes)) files_.WillProcess(dir, entry.name);
    };
    bool listed_all = false;
    for (;;) {
      // Named in batches: the reading thread is woken once for each.
      const std::size_t fill = ahead_.size() <= lookahead / 2 ? lookahead : 0;
      while (!listed_all && ahead_.size() < fill) {
        DirEntry entry;
        if (!listing->Next(&entry)) {
          listed_all = true;
          break;
        }
        if (entry.name == kTempFileName) continue;  // our own work in progress
        if (filter && !filter->TakesFile(relative_, entry.name)) {
          // However many names the filter passes over, Stop gets through.
          ProgressTick(state_, window_);
          if (state_.StopRequested) break;
          continue;
        }
        if (!handled_.insert(entry.name).second) continue;
        name_ahead(entry);
        ahead_.push_back(std::move(entry));
      }
      if (ahead_.empty() || state_.StopRequested) break;
      DirEntry entry = std::move(ahead_.front());
      ahead_.pop_front();
      if ((entry.attributes & kAttrNotLooked) != 0) entry.attributes = LookAt(dir, entry.name, entry.attributes);
      // What the files named hold may change while a question waits: they
      // are read again after it.
      const bool asks = lookahead > 1 && MayAsk(entry.attributes);
      if (asks) files_.DropReadAhead();
      File(dir, d + kPathSeparator + entry.name, entry.name, entry.attributes);
      if (asks) {
        for (const DirEntry& next : ahead_) name_ahead(next);
      }
      if (state_.StopRequested) break;
    }
    return true;
  }

  // Read-only and system files are asked about.
  static bool MayAsk(std::uint32_t attributes) { return (attributes & (kAttrReadOnly | kAttrSystem)) != 0; }
  // A file is read-only when its owner may not write it.
  static std::uint32_t ReadOnlyBit(const FileInfo& info) { return (info.mode & 0200) == 0 ? kAttrReadOnly : 0; }

  // A file listed without being looked at: whether it is read-only is told
  // by the file read ahead, else looked up now. One gone meanwhile is left
  // to fail where it is opened.
  std::uint32_t LookAt(const std::shared_ptr<Directory>& dir, const std::string& name, std::uint32_t attributes) {
    attributes &= ~kAttrNotLooked;
    FileInfo info;
    if (files_.TakeAhead(dir, name, &info) || env_.Stat(*dir, name, &info) == kIoOk) attributes |= ReadOnlyBit(info);
    return attributes;
  }

  // One admitted file: asked about when read-only, then rewritten.
  void File(const std::shared_ptr<Directory>& dir, const std::string& path, const std::string& name,
            std::uint32_t attributes) {
    ModalResult answer = mrYes;
    bool cleared = false;
    if (MayAsk(attributes)) {
      files_.WaitForCommits();
      answer = window_.AskYesNoAbort(kPromptCaption, path, kPromptLine2, kPromptLine3);
      if (answer == mrAbort) state_.StopRequested = true;
      // Simulate writes nothing, attributes included; the file is only read.
      if (answer == mrYes && !state_.SimulateOnly) {
        // The bit is the user's answer made visible; the rewrite itself
        // needs no write access to the file, so it goes on without it.
        cleared = (attributes & kAttrReadOnly) != 0 &&
                  env_.SetAttributes(*dir, name, attributes & ~(kAttrReadOnly | kAttrSystem)) == kIoOk;
      }
    }
    if (answer == mrYes) files_.ProcessFile(dir, path, cleared);
  }

  RunState& state_;
  RunWindow& window_;
  Env& env_;
  FileRewriter& files_;
  RunReport* report_;
  std::unordered_set<std::string> handled_;
  std::deque<DirEntry> ahead_;  // listed, not handed over yet
  std::set<FileId> walked_;
  std::string relative_;  // of the directory in hand to the start, with a trailing '/'
};

}  // namespace

void DirectoryWalker::ProcessDirectory(const std::string& directory) {
  Walk(state_, window_, env_, files_, report_).Start(directory);
}

}  // namespace kav
