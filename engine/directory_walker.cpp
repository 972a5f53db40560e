#include "engine/directory_walker.h"

#include <memory>
#include <unordered_set>

#include "engine/errors.h"
#include "engine/file_rewriter.h"
#include "engine/run_state.h"
#include "engine/run_window.h"
#include "platform/env.h"

namespace kav {
namespace {

constexpr std::string_view kPromptCaption = "File is ReadOnly or System";
constexpr std::string_view kPromptLine2 = "The attribute is ReadOnly or System for this file";
constexpr std::string_view kPromptLine3 =
    "Click Yes to process it, No to skip it, or Abort to cancel the scanning process.";

// The I/O code of "Too many open files".
constexpr IoCode kTooManyOpenFiles = 4;

// One walk of a run. Holds what the file pass needs between entries; a file
// pass never encloses another, so one set of names serves every directory.
class Walk {
 public:
  Walk(RunState& state, RunWindow& window, Env& env, FileRewriter& files)
      : state_(state), window_(window), env_(env), files_(files) {}

  void Start(const std::string& text) {
    // The directory picker changes the current directory, also during a run;
    // a relative start directory is therefore tied to where the run began.
    std::string start = text;
    std::string current;
    if (!text.starts_with('/') && env_.GetCurrentDirectory(&current) == kIoOk) {
      if (!current.ends_with('/')) current += '/';
      start = current + text;
    }
    if (state_.AcceptFileTarget) {
      FileInfo info;
      if (env_.Stat(start, &info) == kIoOk && info.kind == FileKind::kRegular) {
        // A file named directly is taken whatever the pattern says.
        const bool read_only = (info.mode & 0200) == 0;
        if (std::string_view(start).substr(SplitPath(start).size()) != kTempFileName)
          File(start, kAttrArchive | (read_only ? kAttrReadOnly : 0));
        return;
      }
    }
    if (!Directory(start, /*is_start=*/true)) throw EDirectoryNotFound(text);
  }

 private:
  // False when the directory could not be listed at all; the start
  // directory then gets no second try.
  bool Directory(std::string_view text, bool is_start) {
    std::string d(text);
    if (!d.empty() && d.back() == '/') d.pop_back();

    bool listed = false;
    if (state_.Recurse) {
      listed = SubdirectoryPass(d);
      if (!listed && is_start) return false;
    }
    if (state_.StopRequested) return true;
    const bool files_listed = FilePass(d);
    return listed || files_listed;
  }

  // Opens a listing of d. A subdirectory that cannot be listed counts as
  // empty, but running out of descriptors is reported: passing a subtree
  // over silently would look like success.
  std::unique_ptr<Listing> Open(const std::string& d, const std::string& pattern,
                                std::uint32_t requested) {
    std::unique_ptr<Listing> listing;
    IoCode code = env_.OpenListing(d, pattern, requested, &listing);
    if (code == kTooManyOpenFiles) throw EInOutError(code);
    if (code != kIoOk) listing.reset();
    return listing;
  }

  bool SubdirectoryPass(const std::string& d) {
    std::uint32_t requested = kAttrDirectory;
    if (state_.IncludeHiddenDirs) requested |= kAttrHidden | kAttrSystem;
    std::unique_ptr<Listing> listing = Open(d, "*.*", requested);
    if (!listing) return false;
    // A directory the listing yields twice is still walked once, so that no
    // file of it is handled twice.
    std::unordered_set<std::string> entered;
    DirEntry entry;
    while (listing->Next(&entry)) {
      ProgressTick(state_, window_);
      // A leading full stop passes over "." and ".." and every dot directory.
      if (!entry.name.starts_with('.') && (entry.attributes & kAttrDirectory) != 0 &&
          entered.insert(entry.name).second) {
        Directory(d + "/" + entry.name, /*is_start=*/false);
      }
      if (state_.StopRequested) break;
    }
    return true;
  }

  bool FilePass(const std::string& d) {
    std::unique_ptr<Listing> listing =
        Open(d, state_.Wildcard, kAttrReadOnly | kAttrArchive | state_.ExtraFileAttributes);
    if (!listing) return false;
    // Names handled in this pass: a rewritten file is a new entry of the same
    // name, which the listing may yield again, anywhere after the first time.
    handled_.clear();
    DirEntry entry;
    while (listing->Next(&entry)) {
      if (entry.name == kTempFileName) continue;  // our own work in progress
      if (!handled_.insert(entry.name).second) continue;
      File(d + "/" + entry.name, entry.attributes);
      state_.LastFileName = entry.name;
      if (state_.StopRequested) break;
    }
    return true;
  }

  // One admitted file: asked about when read-only, then rewritten.
  void File(const std::string& path, std::uint32_t attributes) {
    ModalResult answer = mrYes;
    if ((attributes & (kAttrReadOnly | kAttrSystem)) != 0) {
      files_.WaitForCommits();
      answer = window_.AskYesNoAbort(kPromptCaption, path, kPromptLine2, kPromptLine3);
      if (answer == mrAbort) state_.StopRequested = true;
      // Simulate writes nothing, attributes included; the file is only read.
      if (answer == mrYes && !state_.SimulateOnly) {
        env_.SetAttributes(path, attributes & ~(kAttrReadOnly | kAttrSystem));
      }
    }
    if (answer == mrYes) files_.ProcessFile(path);
  }

  RunState& state_;
  RunWindow& window_;
  Env& env_;
  FileRewriter& files_;
  std::unordered_set<std::string> handled_;
};

}  // namespace

void DirectoryWalker::ProcessDirectory(const std::string& directory) {
  Walk(state_, window_, env_, files_).Start(directory);
}

}  // namespace kav
