// What kav-cli reports when files cannot be changed or directories cannot
// be listed: every count it prints, and every file it calls committed, must
// be true of the files on disk.
#include <pwd.h>
#include <sys/mount.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "tests/cli/cli_process.h"
#include "tests/cli/run_as.h"
#include "tests/cli/json_value.h"

namespace kav::cli::testing {
namespace {

using Args = std::vector<std::string>;

const std::string kLine = "cat\n";
const std::string kNewLine = "dogdogdogdog\n";  // longer, so a full disk shows

std::string Repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

std::string Base64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int bits = 0, held = 0;
  for (unsigned char c : bytes) {
    held = (held << 8) | c;
    bits += 8;
    while (bits >= 6) out += digits[(held >> (bits -= 6)) & 63];
  }
  if (bits > 0) out += digits[(held << (6 - bits)) & 63];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

std::string Plural(std::int64_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// One tree whose run fails in some way: the files the run may change, all
// with the same number of hits, and what undoes the set-up.
struct Rig {
  TempTree tree;
  std::string root;               // the directory the run is given
  std::vector<std::string> files;  // relative to root
  int hits = 3;
  const RunAs* as = nullptr;
  std::function<void()> undo;

  Rig() : root(tree.Dir()) { fs::permissions(root, fs::perms(0777)); }
  ~Rig() {
    if (undo) undo();
  }
  std::string Path(const std::string& file) const { return root + "/" + file; }
  void Put(const std::string& file) {
    const fs::path path = Path(file);
    fs::create_directories(path.parent_path());
    fs::permissions(path.parent_path(), fs::perms(0777));
    std::ofstream(path, std::ios::binary) << Repeat(kLine, hits);
    fs::permissions(path, fs::perms(0666));
    files.push_back(file);
  }
  // Takes rights away from a directory until the tree is removed.
  void Restrict(const std::string& dir, fs::perms perms) {
    fs::permissions(Path(dir), perms);
    undo = [path = Path(dir)] { fs::permissions(path, fs::perms(0777)); };
  }
  std::string Read(const std::string& file) const {
    std::ifstream in(Path(file), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

struct FailureCase {
  const char* name;
  // Builds the tree; the reason to skip, or "" when it is ready.
  std::function<std::string(Rig&)> arrange;
  bool run_fails;       // a failure ends the run; else it ends "Done"
  std::size_t unlisted;  // directories that cannot be listed
};

// Files on disk: each either as it was or completely rewritten.
std::map<std::string, bool> Rewritten(const Rig& s) {
  std::map<std::string, bool> rewritten;
  for (const std::string& file : s.files) {
    const std::string bytes = s.Read(file);
    EXPECT_TRUE(bytes == Repeat(kLine, s.hits) || bytes == Repeat(kNewLine, s.hits)) << file;
    rewritten[s.Path(file)] = bytes == Repeat(kNewLine, s.hits);
  }
  return rewritten;
}

class Failure : public ::testing::TestWithParam<FailureCase> {
 protected:
  // A fresh tree arranged for the case, or null when the case is skipped.
  std::unique_ptr<Rig> Arrange() {
    auto setup = std::make_unique<Rig>();
    std::string skip = GetParam().arrange(*setup);
    if (!skip.empty()) {
      skip_ = skip;
      return nullptr;
    }
    return setup;
  }
  Outcome Run(const Rig& s, const std::string& output) {
    return RunCli({output, "-R", "-g", "*.txt", s.root, "cat", "dogdogdogdog"}, "", s.as);
  }
  std::string skip_;
};

TEST_P(Failure, PlainReportMatchesTheFilesOnDisk) {
  const FailureCase& c = GetParam();
  std::unique_ptr<Rig> s = Arrange();
  if (!s) GTEST_SKIP() << skip_;
  Outcome o = Run(*s, "-v");
  const std::map<std::string, bool> rewritten = Rewritten(*s);

  EXPECT_EQ(o.exit_code, 1) << o.err;
  // Every file line says whether the file was committed, truly.
  std::int64_t changed = 0, left = 0;
  std::string line;
  std::istringstream lines(o.out);
  while (std::getline(lines, line)) {
    const std::size_t colon = line.find(": found ");
    if (colon == std::string::npos || line == o.LastLine()) continue;
    auto file = rewritten.find(line.substr(0, colon));
    ASSERT_NE(file, rewritten.end()) << line;
    if (file->second) {
      EXPECT_TRUE(line.ends_with(", committed")) << line;
    } else {
      EXPECT_NE(line.find(", not committed ("), std::string::npos) << line;
      ++left;
    }
  }
  for (const auto& [path, is_new] : rewritten) changed += is_new;
  std::string summary = std::string(c.run_fails ? "Stopped" : "Done") + ": found " +
                        std::to_string(changed * s->hits) + ", replaced " +
                        std::to_string(changed * s->hits) + " in " + Plural(changed, "file");
  if (left > 0) summary += "; " + Plural(left, "file") + " with replacements left unchanged";
  if (c.unlisted > 0) summary += "; " + std::to_string(c.unlisted) + " directory not listed";
  EXPECT_EQ(o.LastLine(), summary) << o.out;

  if (c.run_fails) {
    EXPECT_GE(left, 1) << o.out;
    // The error names the file that failed, and what failed; it is as it was.
    ASSERT_EQ(o.err.rfind("kav-cli: " + s->root + "/", 0), 0u) << o.err;
    const std::string named = o.err.substr(9, o.err.find(": ", 9) - 9);
    ASSERT_EQ(rewritten.count(named), 1u) << o.err;
    EXPECT_FALSE(rewritten.at(named));
    EXPECT_NE(o.err.find(" failed: "), std::string::npos) << o.err;
  } else {
    EXPECT_EQ(left, 0);
  }
}

TEST_P(Failure, JsonLinesMatchTheFilesOnDisk) {
  const FailureCase& c = GetParam();
  std::unique_ptr<Rig> s = Arrange();
  if (!s) GTEST_SKIP() << skip_;
  Outcome o = Run(*s, "--json");
  const std::map<std::string, bool> rewritten = Rewritten(*s);

  EXPECT_EQ(o.exit_code, 1) << o.err;
  std::vector<JsonValue> values = JsonLines(o.out);
  ASSERT_FALSE(values.empty());
  const JsonValue summary = values.back();
  values.pop_back();
  ASSERT_EQ(summary["type"].string, "summary") << o.out;

  std::int64_t changed = 0, left = 0;
  std::vector<std::string> failed;
  for (const JsonValue& file : values) {
    ASSERT_EQ(file["type"].string, "file") << o.out;
    auto on_disk = rewritten.find(file["path"].string);
    ASSERT_NE(on_disk, rewritten.end()) << file["path"].string;
    const std::string& outcome = file["outcome"].string;
    EXPECT_EQ(outcome == "committed", on_disk->second) << file["path"].string << " " << outcome;
    if (outcome == "committed") {
      EXPECT_EQ(file["found"].Int(), s->hits);
      EXPECT_EQ(file["replaced"].Int(), s->hits);
      ++changed;
    } else if (file["replaced"].Int() > 0) {
      ++left;
    }
    if (outcome == "failed") {
      failed.push_back(file["path"].string);
      EXPECT_EQ(file["failure"]["path"].string, file["path"].string);
      EXPECT_FALSE(file["failure"]["operation"].string.empty());
    }
  }
  std::int64_t on_disk_changed = 0;
  for (const auto& [path, is_new] : rewritten) on_disk_changed += is_new;
  EXPECT_EQ(changed, on_disk_changed);

  EXPECT_EQ(summary["status"].string, c.run_fails ? "failed" : "done");
  EXPECT_EQ(summary["files_changed"].Int(), on_disk_changed);
  EXPECT_EQ(summary["found"].Int(), on_disk_changed * s->hits);
  EXPECT_EQ(summary["replaced"].Int(), on_disk_changed * s->hits);
  EXPECT_EQ(summary["files_left_unchanged"].Int(), left);
  EXPECT_EQ(summary["unlisted_directories"].array.size(), c.unlisted);
  if (c.run_fails) {
    // The run's failure is one of the files that failed.
    ASSERT_EQ(summary["failure"].kind, JsonValue::Kind::kObject) << o.out;
    EXPECT_NE(std::find(failed.begin(), failed.end(), summary["failure"]["path"].string),
              failed.end())
        << o.out;
    EXPECT_FALSE(summary["failure"]["error"].string.empty());
  } else {
    EXPECT_EQ(summary["failure"].kind, JsonValue::Kind::kNull);
    EXPECT_TRUE(failed.empty());
  }
}

// A small file system filled up part way through: 30 files in 10
// directories, each growing threefold.
std::string DiskFull(Rig& s) {
  const std::string mount_point = s.tree.Path("fs");
  fs::create_directories(mount_point);
  if (mount("kav-test", mount_point.c_str(), "tmpfs", 0, "size=2m,mode=0777") != 0)
    return "mounting is not permitted here";
  s.undo = [mount_point] { umount2(mount_point.c_str(), MNT_DETACH); };
  s.root = mount_point;
  s.hits = 10240;  // 40 KiB a file, 1.2 MiB in all
  for (int d = 0; d < 10; ++d)
    for (int f = 0; f < 3; ++f) s.Put("d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt");
  return "";
}

// A directory its user may not write in, beside one where they may.
std::string ReadOnlyDirectory(Rig& s) {
  s.as = Nobody();
  if (geteuid() == 0 && !s.as) return "no unprivileged user to run as";
  s.Put("ok/a.txt");
  s.Put("ok/b.txt");
  for (const char* f : {"ro/a.txt", "ro/b.txt", "ro/c.txt"}) s.Put(f);
  s.Restrict("ro", fs::perms(0555));
  return "";
}

// Not even the superuser may rename over an immutable file.
std::string ImmutableFile(Rig& s) {
  for (int i = 0; i < 6; ++i) s.Put("f" + std::to_string(i) + ".txt");
  s.Put("sub/stuck.txt");
  const std::string stuck = s.Path("sub/stuck.txt");
  if (std::system(("chattr +i '" + stuck + "' 2>/dev/null").c_str()) != 0)
    return "no immutable files here";
  s.undo = [stuck] { (void)!std::system(("chattr -i '" + stuck + "'").c_str()); };
  return "";
}

// A subdirectory its user may not list: its files are passed over, the
// rest are done, and the run does not end as a success.
std::string UnreadableSubdirectory(Rig& s) {
  s.as = Nobody();
  if (geteuid() == 0 && !s.as) return "no unprivileged user to run as";
  s.Put("a.txt");
  s.Put("open/b.txt");
  s.Put("locked/c.txt");
  s.files.pop_back();  // never reached, so never changed
  s.Restrict("locked", fs::perms::none);
  return "";
}

INSTANTIATE_TEST_SUITE_P(
    Setups, Failure,
    ::testing::Values(FailureCase{"DiskFull", DiskFull, true, 0},
                      FailureCase{"ReadOnlyDirectory", ReadOnlyDirectory, true, 0},
                      FailureCase{"ImmutableFile", ImmutableFile, true, 0},
                      FailureCase{"UnreadableSubdirectory", UnreadableSubdirectory, false, 1}),
    [](const auto& info) { return info.param.name; });

TEST(Unlisted, DirectoryIsNamedWithItsReason) {
  Rig s;
  s.as = Nobody();
  if (geteuid() == 0 && !s.as) GTEST_SKIP() << "no unprivileged user to run as";
  s.Put("locked/c.txt");
  s.Restrict("locked", fs::perms::none);
  Outcome o = RunCli({"-q", "-R", "-g", "*.txt", s.root, "cat", "dog"}, "", s.as);
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, "kav-cli: " + s.Path("locked") + ": cannot list directory: File access denied (Permission denied).\n");
  EXPECT_EQ(o.out, "Done: found 0, replaced 0 in 0 files; 1 directory not listed\n");
}

// A run without failures: every kind of file line, and texts that need
// escaping or are not UTF-8.
TEST(Json, LinesOfARunParseBack) {
  TempTree tree;
  tree.Write("a \"q\".txt", "cat cat\n");
  tree.Write("none.txt", "bird\n");
  tree.Write("ro.txt", "cat\n", fs::perms(0444));
  tree.Write("x\xff.txt", "cat\n");
  Outcome o = RunCli({"--json", "--read-only=skip", "-g", "*.txt", tree.Dir(), "cat", "dog"});
  EXPECT_EQ(o.exit_code, 0) << o.err;

  std::map<std::string, JsonValue> files;
  std::vector<JsonValue> values = JsonLines(o.out);
  ASSERT_EQ(values.size(), 5u) << o.out;
  for (std::size_t i = 0; i + 1 < values.size(); ++i) {
    const JsonValue& v = values[i];
    EXPECT_EQ(v["type"].string, "file");
    std::string key = v.Has("path") ? v["path"].string : "bytes:" + v["path_bytes"].string;
    files[key] = v;
  }
  const std::string dir = tree.Dir() + "/";
  const JsonValue& quoted = files[dir + "a \"q\".txt"];
  EXPECT_EQ(quoted["outcome"].string, "committed");
  EXPECT_EQ(quoted["found"].Int(), 2);
  EXPECT_EQ(quoted["replaced"].Int(), 2);
  EXPECT_EQ(files[dir + "none.txt"]["outcome"].string, "unchanged");
  EXPECT_EQ(files[dir + "ro.txt"]["outcome"].string, "skipped");
  EXPECT_EQ(files[dir + "ro.txt"]["reason"].string, "read-only");
  // A name that is not UTF-8 comes as base64 of its bytes.
  EXPECT_EQ(files["bytes:" + Base64(dir + "x\xff.txt")]["outcome"].string, "committed") << o.out;
  EXPECT_EQ(tree.Read("x\xff.txt"), "dog\n");

  const JsonValue& summary = values.back();
  EXPECT_EQ(summary["type"].string, "summary");
  EXPECT_EQ(summary["status"].string, "done");
  EXPECT_FALSE(summary["simulate"].boolean);
  EXPECT_EQ(summary["files_changed"].Int(), 2);
  EXPECT_EQ(summary["found"].Int(), 3);
  EXPECT_EQ(summary["replaced"].Int(), 3);
  EXPECT_EQ(summary["files_left_unchanged"].Int(), 0);
  EXPECT_EQ(summary["failure"].kind, JsonValue::Kind::kNull);
  EXPECT_TRUE(summary["unlisted_directories"].array.empty());
}

}  // namespace
}  // namespace kav::cli::testing
