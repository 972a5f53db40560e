// kav-cli beside other processes: two runs in one directory at once, a
// directory reached twice, closed standard descriptors, and a directory
// swapped for a link while a question is open.
#include <sys/mount.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"

namespace kav::cli::testing {
namespace {

using Args = std::vector<std::string>;

// Text of file i: its own number on every line, so that a file that ended
// up with another file's text shows it.
std::string FileText(int i, const char* word_a, const char* word_b) {
  std::string line = "file " + std::to_string(i) + " " + word_a + " " + word_b + "\n";
  std::string text;
  for (int k = 0; k < 200; ++k) text += line;
  return text;
}

// Two runs in one directory at once, over and over: every file ends as it
// was or as its own text rewritten by one run, then maybe the other; never
// with another file's text. A run that found a file changed under it says
// so (exit 1); both runs that end well have done their whole work.
TEST(Races, TwoRunsInOneDirectoryNeverMixTexts) {
  constexpr int kRounds = 12;
  constexpr int kFiles = 40;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempTree tree;
    for (int i = 0; i < kFiles; ++i) tree.Write("f" + std::to_string(i) + ".txt", FileText(i, "alpha", "beta"));
    Child first(Args{"-g", "*.txt", tree.Dir(), "alpha", "ALPHA"});
    Child second(Args{"-g", "*.txt", tree.Dir(), "beta", "BETA"});
    Outcome a = first.Wait();
    Outcome b = second.Wait();
    ASSERT_TRUE(a.exit_code == 0 || a.exit_code == 1) << a.err;
    ASSERT_TRUE(b.exit_code == 0 || b.exit_code == 1) << b.err;
    if (a.exit_code == 1) {
      EXPECT_NE(a.err.find("File changed during the run"), std::string::npos) << a.err;
    }
    if (b.exit_code == 1) {
      EXPECT_NE(b.err.find("File changed during the run"), std::string::npos) << b.err;
    }

    for (int i = 0; i < kFiles; ++i) {
      const std::string text = tree.Read("f" + std::to_string(i) + ".txt");
      const bool both = text == FileText(i, "ALPHA", "BETA");
      const bool own = both || text == FileText(i, "alpha", "beta") || text == FileText(i, "ALPHA", "beta") ||
                       text == FileText(i, "alpha", "BETA");
      ASSERT_TRUE(own) << "f" << i << ".txt holds: " << text.substr(0, 40);
      if (a.exit_code == 0 && b.exit_code == 0) {
        EXPECT_TRUE(both) << "f" << i << ".txt";
      }
    }
    for (const std::string& name : tree.Names()) EXPECT_EQ(name.find("_KAVTMP_"), std::string::npos) << name;
  }
}

// A directory that a bind mount shows a second time inside the tree is
// walked once: each file is rewritten once.
TEST(Races, ADirectoryReachedTwiceIsWalkedOnce) {
  TempTree tree;
  tree.Write("real/a.txt", "cat\n");
  fs::create_directories(tree.Root() / "alias");
  if (mount(tree.Path("real").c_str(), tree.Path("alias").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "no bind mounts here (" << errno << ")";
  }
  Outcome o = RunCli({"-R", "-g", "*.txt", tree.Dir(), "cat", "cat cat"});
  umount2(tree.Path("alias").c_str(), MNT_DETACH);

  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(tree.Read("real/a.txt"), "cat cat\n");
  EXPECT_EQ(o.LastLine(), "Done: found 1, replaced 1 in 1 file");
}

// Started with standard input and output closed, as some schedulers do:
// nothing the program says can land in a file it rewrites.
TEST(Races, ClosedStandardDescriptorsNeverReceiveOutput) {
  TempTree tree;
  for (int i = 0; i < 20; ++i) tree.Write("d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt", "cat\n");
  Args args = {"-R", "-v", "-g", "*.txt", tree.Dir(), "cat", "dog"};
  std::vector<char*> argv = Argv(args);
  pid_t pid = fork();
  if (pid == 0) {
    close(0);
    close(1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  Outcome o;
  Decode(status, &o);

  EXPECT_EQ(o.exit_code, 0);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(tree.Read("d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt"), "dog\n") << i;
  }
}

// A subdirectory swapped for a link to a directory outside the tree while
// the run waits for an answer: the answer still goes to the file that was
// read, in the directory that was listed; nothing outside changes.
TEST(Races, ADirectorySwappedForALinkDuringAQuestionLeadsNowhereElse) {
  TempTree tree, outside;
  tree.Write("sub/a.txt", "cat inside\n");
  outside.Write("a.txt", "cat outside\n");
  PtyChild pty({"-R", "--confirm", "-g", "*.txt", tree.Dir(), "cat", "dog"});
  ASSERT_TRUE(pty.ReadUntil("Replace?")) << pty.Seen();
  fs::rename(tree.Root() / "sub", tree.Root() / "moved");
  fs::create_directory_symlink(outside.Root(), tree.Root() / "sub");
  pty.Write("y\n");
  EXPECT_EQ(pty.Finish(), 0) << pty.Seen();

  EXPECT_EQ(outside.Read("a.txt"), "cat outside\n");
  EXPECT_EQ(tree.Read("moved/a.txt"), "dog inside\n");
  for (const std::string& name : outside.Names()) EXPECT_EQ(name, "a.txt");
}

}  // namespace
}  // namespace kav::cli::testing
