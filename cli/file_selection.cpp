/*
 * Decides for each entry of a directory walk whether it is taken, asking the globs first and the
 * ignore rules only when no glob matched. sets_ is a stack of the rules in force, shallowest
 * first: the constructor lays down those from above the start, EnterDirectory pushes a directory's
 * own and LeaveDirectory pops as many, so the two calls must pair up around a directory's entries.
 * Matching also marks the globs that matched a file, which GlobsThatMatchedNothing reads once the
 * walk is over.
 */
#include "cli/file_selection.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <system_error>

#include "engine/text/utf8.h"
#include "platform/env.h"

namespace kav::cli {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text of `name` in `directory`, "" when there is none (or it cannot be
// read: an ignore file that cannot be read ignores nothing, as with git).
std::string ReadEntry(Env& env, Directory& directory, std::string_view name) {
  std::unique_ptr<ReadableFile> file;
  if (env.OpenForRead(directory, name, &file) != kIoOk) return {};
  std::string text;
  char buffer[16384];
  std::size_t got = 0;
  while (file->Read(buffer, sizeof buffer, &got) == kIoOk && got > 0) text.append(buffer, got);
  (void)file->Close();  // only read
  return text;
}

// The git directory of the work tree whose top is `top`: ".git" itself, or
// where a ".git" file ("gitdir: ...") of a linked work tree points, and
// then its common directory.
fs::path GitDirectory(const fs::path& top) {
  fs::path git = top / ".git";
  std::error_code ec;
  if (fs::is_directory(git, ec)) return git;
  std::string text = ReadAll(git);
  if (!text.starts_with("gitdir: ")) return {};
  std::string target = text.substr(8);
  while (!target.empty() && (target.back() == '\n' || target.back() == '\r')) target.pop_back();
  // A relative target counts from the work tree, a relative common directory from the target:
  // "../main/.git/worktrees/x" with a commondir of "../.." leads back to main/.git.
  fs::path dir = fs::path(target).is_absolute() ? fs::path(target) : top / target;
  std::string common = ReadAll(dir / "commondir");
  while (!common.empty() && (common.back() == '\n' || common.back() == '\r')) common.pop_back();
  if (!common.empty()) dir = fs::path(common).is_absolute() ? fs::path(common) : dir / common;
  return dir;
}

}  // namespace

FileSelection::FileSelection(const std::vector<std::string>& globs, bool use_ignore_files, bool hidden,
                             const std::string& start)
    : use_ignore_files_(use_ignore_files), hidden_(hidden) {
  for (const std::string& text : globs) {
    GlobRule rule;
    // A glob that does not parse is left out of globs_, glob_texts_ and glob_matched_ alike, which
    // share one index.
    if (!GlobRule::Parse(text, false, &rule)) continue;
    if (!rule.negated) any_taking_glob_ = true;
    globs_.push_back(std::move(rule));
    glob_texts_.push_back(text);
  }
  glob_matched_.assign(globs_.size(), 0);
  if (!use_ignore_files_) return;

  // The work tree's top: the nearest directory above that holds ".git".
  std::error_code ec;
  fs::path dir = fs::absolute(start, ec).lexically_normal();
  if (ec) return;
  // "/a/b/" has no file name, and its parent is "/a/b"; without this step the loop below would
  // take the start for its own parent.
  if (!dir.has_filename()) dir = dir.parent_path();
  std::vector<fs::path> chain;  // the start's parents, nearest first
  fs::path top;
  for (fs::path at = dir;; at = at.parent_path()) {
    // The start's own files are left to EnterDirectory; reading them here would add them twice.
    if (at != dir) chain.push_back(at);
    if (fs::exists(at / ".git", ec)) {
      top = at;
      break;
    }
    // The root is its own parent, which ends the climb.
    if (at == at.parent_path()) break;
  }
  if (top.empty()) return;
  start_in_git_ = true;
  // Lowest first: info/exclude, then each parent down to the start.
  fs::path git = GitDirectory(top);
  // The path from `from` down to the start: for /r and a start of /r/a/b it is "a/b/", put before
  // an entry's path so that rules written above the start can match it.
  auto prefix_of = [&](const fs::path& from) {
    std::string p = dir.lexically_relative(from).generic_string();
    return p == "." ? std::string() : p + "/";
  };
  if (!git.empty()) AddRules(ReadAll(git / "info" / "exclude"), "", prefix_of(top));
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    AddRules(ReadAll(*it / ".gitignore"), "", prefix_of(*it));
    AddRules(ReadAll(*it / ".ignore"), "", prefix_of(*it));
  }
}

void FileSelection::AddRules(std::string_view text, std::string base, std::string prefix) {
  RuleSet set{std::move(base), std::move(prefix), {}};
  text = WithoutBom(text);
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    GlobRule rule;
    if (GlobRule::Parse(line, true, &rule)) set.rules.push_back(std::move(rule));
  }
  if (!set.rules.empty()) sets_.push_back(std::move(set));
}

void FileSelection::EnterDirectory(Env& env, Directory& directory, const std::string& relative) {
  // AddRules pushes nothing for a file without rules, so the level records the growth of sets_,
  // not the number of files read.
  const std::size_t before = sets_.size();
  bool in_git = levels_.empty() ? start_in_git_ : levels_.back().in_git;
  if (use_ignore_files_) {
    if (!in_git) {
      // A work tree may begin below the start.
      FileInfo info;
      in_git = env.Stat(directory, ".git", &info) == kIoOk;
    }
    // .ignore is pushed after .gitignore because IgnoreVerdict reads from the back and the first
    // match there wins.
    if (in_git) AddRules(ReadEntry(env, directory, ".gitignore"), relative, "");
    AddRules(ReadEntry(env, directory, ".ignore"), relative, "");
  }
  levels_.push_back({sets_.size() - before, in_git});
}

void FileSelection::LeaveDirectory() {
  if (levels_.empty()) return;
  sets_.resize(sets_.size() - levels_.back().sets);
  levels_.pop_back();
}

// No early return: the last match decides, and each taking glob that matches a file must be
// marked, even when a later one overrules it.
FileSelection::Verdict FileSelection::GlobVerdict(const std::string& path, std::string_view name, bool is_dir) {
  Verdict verdict = Verdict::kNone;
  for (std::size_t k = 0; k < globs_.size(); ++k) {
    const GlobRule& g = globs_[k];
    if (!g.Matches(path, name, is_dir)) continue;
    verdict = g.negated ? Verdict::kIgnore : Verdict::kTake;
    if (!is_dir && !g.negated) glob_matched_[k] = 1;
  }
  return verdict;
}

FileSelection::Verdict FileSelection::IgnoreVerdict(const std::string& relative, std::string_view name,
                                                    bool is_dir) const {
  // The deepest file first; in a file, the last matching line.
  for (auto set = sets_.rbegin(); set != sets_.rend(); ++set) {
    // With base "src/" the path "src/a.c" is tested as "a.c". A set from above the start has an
    // empty base and a prefix such as "lib/", giving "lib/src/a.c".
    std::string_view in_set = std::string_view(relative).substr(set->base.size());
    // Declared outside the branch because in_set may view it in the loop below.
    std::string joined;
    if (!set->prefix.empty()) {
      joined = set->prefix;
      joined += in_set;
      in_set = joined;
    }
    for (auto rule = set->rules.rbegin(); rule != set->rules.rend(); ++rule) {
      if (rule->Matches(in_set, name, is_dir)) return rule->negated ? Verdict::kTake : Verdict::kIgnore;
    }
  }
  return Verdict::kNone;
}

bool FileSelection::Takes(const std::string& relative, std::string_view name, bool is_dir) {
  if (globs_.empty() && sets_.empty()) return true;
  path_ = relative;
  path_ += name;
  switch (GlobVerdict(path_, name, is_dir)) {
    case Verdict::kTake:
      return true;
    case Verdict::kIgnore:
      return false;
    case Verdict::kNone:
      break;
  }
  // A negated ignore line only lifts an ignore: when some glob takes files, a file no glob matched
  // is still left below.
  if (IgnoreVerdict(path_, name, is_dir) == Verdict::kIgnore) return false;
  // A directory is walked unless excluded: a glob may take files inside.
  return is_dir || !any_taking_glob_;
}

bool FileSelection::TakesDirectory(const std::string& relative, std::string_view name) {
  return Takes(relative, name, true);
}

bool FileSelection::TakesFile(const std::string& relative, std::string_view name) {
  return Takes(relative, name, false);
}

std::vector<std::string> FileSelection::GlobsThatMatchedNothing() const {
  std::vector<std::string> unmatched;
  for (std::size_t k = 0; k < globs_.size(); ++k) {
    // A negated glob takes no files itself, so it is not reported.
    if (!globs_[k].negated && !glob_matched_[k]) unmatched.push_back(glob_texts_[k]);
  }
  return unmatched;
}

}  // namespace kav::cli
