// Which files of the tree kav-cli takes, as rg users know it: the -g globs
// (the last that matches decides; a file no glob takes is left when some
// glob takes files), then the ignore files (.gitignore and
// .git/info/exclude inside a git work tree, .ignore anywhere, a deeper file
// before a shallower, .ignore before .gitignore, the last matching line of
// a file deciding), and dot files only when asked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/glob.h"
#include "engine/run/directory_walker.h"

namespace kav::cli {

class FileSelection : public WalkFilter {
 public:
  // `start`: the directory walked, as typed. The ignore files of its parent
  // directories up to the top of its git work tree are read here.
  FileSelection(const std::vector<std::string>& globs, bool use_ignore_files, bool hidden,
                const std::string& start);

  // The -g globs that took no file, in the order given.
  std::vector<std::string> GlobsThatMatchedNothing() const;

  // WalkFilter.
  bool TakesHidden() const override { return hidden_; }
  void EnterDirectory(Env& env, Directory& directory, const std::string& relative) override;
  void LeaveDirectory() override;
  bool TakesDirectory(const std::string& relative, std::string_view name) override;
  bool TakesFile(const std::string& relative, std::string_view name) override;

 private:
  enum class Verdict { kNone, kIgnore, kTake };

  // The rules of one ignore file: its lines' paths are relative to its
  // directory, which is `prefix` above the start when it lies outside the
  // walk, else the walk's directory `base`.
  struct RuleSet {
    std::string base;
    std::string prefix;
    std::vector<GlobRule> rules;
  };

  Verdict GlobVerdict(const std::string& path, std::string_view name, bool is_dir);
  Verdict IgnoreVerdict(const std::string& relative, std::string_view name, bool is_dir) const;
  bool Takes(const std::string& relative, std::string_view name, bool is_dir);
  void AddRules(std::string_view text, std::string base, std::string prefix);

  std::vector<GlobRule> globs_;
  std::vector<std::string> glob_texts_;
  std::vector<std::uint8_t> glob_matched_;
  bool any_taking_glob_ = false;
  bool use_ignore_files_;
  bool hidden_;
  std::vector<RuleSet> sets_;
  // Per directory entered: how many sets it added, and whether it is in a
  // git work tree.
  struct Level {
    std::size_t sets;
    bool in_git;
  };
  std::vector<Level> levels_;
  bool start_in_git_ = false;
  std::string path_;  // scratch
};

}  // namespace kav::cli
