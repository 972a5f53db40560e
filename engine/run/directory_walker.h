// Decides which files a run touches and in which order: subdirectories first
// (depth first, when recursing), then the directory's matching files, asking
// about read-only ones.
#pragma once

#include <string>
#include <string_view>

namespace kav {

struct RunState;
class RunWindow;
class FileRewriter;
class Env;
class RunReport;

class Directory;

// Which entries a walk takes beyond the name pattern (RunState::Selection);
// the command line's globs and ignore files. Paths are relative to the start
// directory, '/'-separated, a directory's with a trailing '/' ("" for the
// start itself).
class WalkFilter {
 public:
  virtual ~WalkFilter() = default;
  // Dot files and dot directories are listed too (never ".git").
  virtual bool TakesHidden() const { return false; }
  // The walk enters `relative`, opened as `directory`, and leaves it (the
  // calls nest).
  virtual void EnterDirectory(Env& /*env*/, Directory& /*directory*/, const std::string& /*relative*/) {}
  virtual void LeaveDirectory() {}
  // Whether the subdirectory `name` of the directory entered last is walked.
  virtual bool TakesDirectory(const std::string& /*relative*/, std::string_view /*name*/) { return true; }
  // Whether its file `name` is handed to the rewriter.
  virtual bool TakesFile(const std::string& /*relative*/, std::string_view /*name*/) { return true; }
};

class DirectoryWalker {
 public:
  // A subdirectory that cannot be listed is told to `report`, when given.
  DirectoryWalker(RunState& state, RunWindow& window, Env& env, FileRewriter& files,
                  RunReport* report = nullptr)
      : state_(state), window_(window), env_(env), files_(files), report_(report) {}

  // Walks `directory` (the text as typed; one trailing separator is dropped).
  // Raises EDirectoryNotFound when it cannot be listed. A subdirectory that
  // cannot be listed counts as empty and is reported, once. Failures of what
  // it calls pass through, with every listing released.
  void ProcessDirectory(const std::string& directory);

 private:
  RunState& state_;
  RunWindow& window_;
  Env& env_;
  FileRewriter& files_;
  RunReport* report_;
};

}  // namespace kav
