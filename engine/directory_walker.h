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
