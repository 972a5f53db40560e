// What kav-cli takes for files: one PATH as the user gives it (a link to
// it followed, a FIFO or device refused, never several files taken for
// pairs), or the files --files-from names.
#include <sys/socket.h>
#include <sys/un.h>

#include <map>

#include "tests/cli/cli_process.h"
#include "tests/cli/scratch_state.h"

namespace kav::cli::testing {
namespace {

using Args = std::vector<std::string>;

const std::map<std::string, std::string> kTree = {
    {"a.txt", "a cat\n"},
    {"b.txt", "b cat\n"},
    {"c.txt", "c cat\n"},
    {"sub/d.txt", "d cat\n"},
};

// "{}" in a text stands for the tree's directory.
std::string Expand(std::string s, const TempTree& tree) {
  for (std::size_t at; (at = s.find("{}")) != std::string::npos;) s.replace(at, 2, tree.Dir());
  return s;
}

// --- Command lines that are refused, or end the run as they should ----------

struct EdgeCase {
  const char* name;
  Args args;
  std::string input;  // standard input
  int exit_code;
  std::string err;  // a piece of standard error
};

class Edges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(Edges, ExitAsTheyShouldAndChangeNothing) {
  const EdgeCase& c = GetParam();
  TempTree tree;
  for (const auto& [name, bytes] : kTree) tree.Write(name, bytes);
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0600), 0);
  Args args;
  for (const std::string& a : c.args) args.push_back(Expand(a, tree));

  Outcome o = RunCli(args, Expand(c.input, tree));

  EXPECT_EQ(o.exit_code, c.exit_code) << o.err;
  EXPECT_NE(o.err.find(Expand(c.err, tree)), std::string::npos) << o.err;
  if (c.exit_code == 2) {
    EXPECT_EQ(o.out, "");
  }
  for (const auto& [name, bytes] : kTree) EXPECT_EQ(tree.Read(name), bytes) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Edges,
    ::testing::Values(
        // kav-cli *.txt cat dog, as one types sd cat dog *.txt.
        EdgeCase{"ShellGlobIsNotTakenForPairs", {"{}/a.txt", "{}/b.txt", "{}/c.txt", "cat", "dog"}, "", 2,
                 "kav-cli takes one PATH; '{}/b.txt' is a file too: for several files use a folder with -g, "
                 "or --files-from\n"},
        EdgeCase{"AFolderAfterAFilePath", {"{}/a.txt", "{}/sub", "cat", "dog"}, "", 2,
                 "kav-cli takes one PATH; '{}/sub' is a folder too"},
        EdgeCase{"DeviceAsPath", {"/dev/null", "cat", "dog"}, "", 2,
                 "kav-cli: /dev/null: a character device, not a folder or a regular file\n"},
        // Without a terminal the answers would be read from where the pairs
        // (or the files) were.
        EdgeCase{"ConfirmWithPairsOnStandardInput", {"-Q", "-p", "-", "{}"}, "cat\ndog\n", 2,
                 "kav-cli: -Q reads its answers from standard input when there is no terminal, and standard "
                 "input holds the pairs\n"},
        EdgeCase{"ConfirmWithFilesOnStandardInput", {"-Q", "--files-from", "-", "cat", "dog"}, "{}/a.txt\n", 2,
                 "standard input holds the files\n"},
        EdgeCase{"NulWithoutFilesFrom", {"-0", "{}", "cat", "dog"}, "", 2, "kav-cli: -0 goes with --files-from\n"},
        EdgeCase{"FilesFromWithAGlob", {"--files-from", "-", "-g", "*.txt", "cat", "dog"}, "{}/a.txt\n", 2,
                 "kav-cli: --files-from takes the files it names; -g and -R choose the files of a walk\n"},
        EdgeCase{"PairsAndFilesBothOnStandardInput", {"--files-from", "-", "-p", "-"}, "{}/a.txt\n", 2,
                 "standard input cannot hold both the pairs (-p -) and the files (--files-from -)"},
        EdgeCase{"NulInALineList", {"--files-from", "-", "cat", "dog"}, std::string("{}/a.txt\0{}/b.txt\0", 18), 2,
                 "kav-cli: the list of files on standard input holds a NUL byte; -0 reads names that end at one\n"},
        EdgeCase{"MissingList", {"--files-from", "{}/none.list", "cat", "dog"}, "", 2,
                 "kav-cli: {}/none.list: cannot open the list of files: No such file or directory\n"},
        // The run goes on past a named file it cannot take, then fails.
        EdgeCase{"OnlyMissingFilesNamed", {"--files-from", "-", "cat", "dog"}, "{}/none.txt\n{}/fifo\n", 1,
                 "kav-cli: {}/none.txt: File not found (No such file or directory), passed over\n"
                 "kav-cli: {}/fifo: a FIFO, socket or device, not a regular file, passed over\n"}),
    [](const auto& info) { return info.param.name; });

TEST(Edges, ASocketAsPathIsRefusedByName) {
  TempTree tree;
  tree.Write("a.txt", "cat\n");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = tree.Path("socket");
  if (path.size() >= sizeof address.sun_path) GTEST_SKIP() << "the scratch path is too long for a socket";
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  Outcome o = RunCli({path, "cat", "dog"});
  close(fd);
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_EQ(o.err, "kav-cli: " + path + ": a socket, not a folder or a regular file\n");
}

// --- PATH given as a link ---------------------------------------------------

TEST(LinkAsPath, IsFollowedForPathItselfOnly) {
  TempTree tree;
  tree.Write("real/a.txt", "cat\n");
  tree.Write("outside/o.txt", "cat\n");
  fs::create_symlink(tree.Path("real/a.txt"), tree.Path("file-link.txt"));
  fs::create_directories(tree.Path("top"));
  tree.Write("top/t.txt", "cat\n");
  fs::create_symlink(tree.Path("top"), tree.Path("folder-link"));
  // Met in the walk, a link is never followed.
  fs::create_symlink(tree.Path("outside"), tree.Path("top/inner-link"));
  fs::create_symlink(tree.Path("outside/o.txt"), tree.Path("top/o-link.txt"));

  Outcome file = RunCli({"-v", tree.Path("file-link.txt"), "cat", "dog"});
  EXPECT_EQ(file.exit_code, 0) << file.err;
  // Named as the file it leads to, which is what was rewritten.
  EXPECT_EQ(file.out, tree.Path("real/a.txt") + ": found 1, replaced 1, committed\nDone: found 1, replaced 1 in 1 file\n");
  EXPECT_EQ(tree.Read("real/a.txt"), "dog\n");
  EXPECT_TRUE(fs::is_symlink(tree.Path("file-link.txt")));

  Outcome folder = RunCli({"-R", tree.Path("folder-link"), "cat", "dog"});
  EXPECT_EQ(folder.exit_code, 0) << folder.err;
  EXPECT_EQ(folder.LastLine(), "Done: found 1, replaced 1 in 1 file");
  EXPECT_EQ(tree.Read("top/t.txt"), "dog\n");
  EXPECT_EQ(tree.Read("outside/o.txt"), "cat\n");
}

// --- --files-from -----------------------------------------------------------

class FilesFrom : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunCli({"--forget"}).exit_code, 0); }
};

// As git ls-files -z gives them: names ended by NUL, a line break in a name
// included; a file named twice, or by another spelling, is handled once.
TEST_F(FilesFrom, NulSeparatedNamesEachFileOnceAndTheRunUndoes) {
  TempTree tree;
  for (const auto& [name, bytes] : kTree) tree.Write(name, bytes);
  tree.Write("new\nline.txt", "n cat\n");
  fs::create_hard_link(tree.Path("c.txt"), tree.Path("c-again.txt"));
  std::string list;
  for (const char* name : {"a.txt", "sub/d.txt", "./a.txt", "sub/../a.txt", "new\nline.txt", "c.txt", "c-again.txt",
                           "a.txt"})
    list += tree.Path(name) + '\0';

  // "cat" -> "cat cat" shows a file handled twice.
  Outcome o = RunCli({"--files-from", "-", "-0", "cat", "cat cat"}, list);

  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.LastLine(), "Done: found 4, replaced 4 in 4 files");
  EXPECT_EQ(tree.Read("a.txt"), "a cat cat\n");
  EXPECT_EQ(tree.Read("sub/d.txt"), "d cat cat\n");
  EXPECT_EQ(tree.Read("new\nline.txt"), "n cat cat\n");
  EXPECT_EQ(tree.Read("c.txt"), "c cat cat\n");
  EXPECT_EQ(tree.Read("b.txt"), "b cat\n");

  InFolder here(tree.Root());
  Outcome undo = RunCli({"--undo"});
  EXPECT_EQ(undo.exit_code, 0) << undo.err;
  for (const auto& [name, bytes] : kTree) EXPECT_EQ(tree.Read(name), bytes) << name;
  EXPECT_EQ(tree.Read("new\nline.txt"), "n cat\n");
}

// A named file that is missing or no regular file is named with its reason,
// and the run goes on with the others; the exit status says it failed.
TEST_F(FilesFrom, AMissingFileIsReportedAndTheRunGoesOn) {
  TempTree tree;
  for (const auto& [name, bytes] : kTree) tree.Write(name, bytes);
  fs::create_symlink(tree.Path("b.txt"), tree.Path("link.txt"));
  tree.Write("list", Expand("{}/a.txt\n{}/none.txt\n{}/sub\n\n{}/link.txt\r\n{}/c.txt\r\n", tree));
  tree.Write("binary.bin", std::string("cat\0", 4));
  tree.Write("locked.txt", "cat\n", fs::perms(0444));
  tree.Write("list2", Expand("{}/binary.bin\n{}/locked.txt\n", tree));

  Outcome o = RunCli({"--files-from", tree.Path("list"), "cat", "dog"});

  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, Expand("kav-cli: {}/none.txt: File not found (No such file or directory), passed over\n"
                          "kav-cli: {}/sub: a directory, not a regular file, passed over\n"
                          "kav-cli: {}/link.txt: a symbolic link, not a regular file, passed over\n",
                          tree));
  EXPECT_EQ(o.LastLine(), "Done: found 2, replaced 2 in 2 files; 3 named files not taken");
  EXPECT_EQ(tree.Read("a.txt"), "a dog\n");
  EXPECT_EQ(tree.Read("c.txt"), "c dog\n");
  EXPECT_EQ(tree.Read("b.txt"), "b cat\n");

  // The same rules as a walk: binary and read-only files are skipped.
  Outcome rules = RunCli({"--files-from", tree.Path("list2"), "--json", "cat", "dog"});
  EXPECT_EQ(rules.exit_code, 0) << rules.err;
  EXPECT_NE(rules.LastLine().find("\"files_binary\":1,\"files_read_only\":1,"), std::string::npos) << rules.out;
  EXPECT_NE(rules.LastLine().find("\"files_not_taken\":[]}"), std::string::npos) << rules.out;
  EXPECT_EQ(tree.Read("locked.txt"), "cat\n");

  Outcome json = RunCli({"--files-from", tree.Path("list"), "--json", "-n", "dog", "cat"});
  EXPECT_EQ(json.exit_code, 1);
  EXPECT_NE(json.LastLine().find(Expand("\"files_not_taken\":[{\"path\":\"{}/none.txt\",\"error\":\"File not found "
                                        "(No such file or directory)\",\"code\":2},{\"path\":\"{}/sub\",\"error\":"
                                        "\"a directory, not a regular file\",\"code\":0},",
                                        tree)),
            std::string::npos)
      << json.out;
}

// --diff names a listed file as patch takes it, and --all-or-nothing puts
// back what a run that failed replaced.
TEST_F(FilesFrom, DiffAndAllOrNothing) {
  TempTree tree;
  for (const auto& [name, bytes] : kTree) tree.Write(name, bytes);
  const std::string list = Expand("{}/a.txt\n{}/sub/d.txt\n", tree);

  Outcome diff = RunCli({"--files-from", "-", "--diff", "--color=never", "cat", "dog"}, list);
  EXPECT_EQ(diff.exit_code, 0) << diff.err;
  EXPECT_NE(diff.out.find("--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-a cat\n+a dog\n"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("--- a/d.txt\n+++ b/d.txt\n"), std::string::npos) << diff.out;
  EXPECT_EQ(tree.Read("a.txt"), "a cat\n");

  // A file the run cannot take fails it: what it replaced is put back.
  Outcome whole = RunCli({"--files-from", "-", "--all-or-nothing", "cat", "dog"},
                         list + Expand("{}/none.txt\n", tree));
  EXPECT_EQ(whole.exit_code, 1) << whole.err;
  EXPECT_NE(whole.out.find("Rolled back: 2 files put back"), std::string::npos) << whole.out;
  for (const auto& [name, bytes] : kTree) EXPECT_EQ(tree.Read(name), bytes) << name;
}

}  // namespace
}  // namespace kav::cli::testing
