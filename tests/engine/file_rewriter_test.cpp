// The file rewriter on real files: exact bytes, the late temporary file,
// the atomic commit, and what every failure leaves behind.
#include "engine/run/file_rewriter.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/commit/commit_queue.h"
#include "engine/errors.h"
#include "engine/run/line_rewriter.h"
#include "engine/run/pair_list.h"
#include "engine/run/run_state.h"
#include "engine/text/unified_diff.h"
#include "platform/fault_env.h"
#include "platform/forwarding_env.h"
#include "scratch_dir.h"
#include "scripted_window.h"

#ifndef EDQUOT
#define EDQUOT ENOSPC  // no quota error of its own on Windows
#endif

namespace kav {
namespace {

using testing::CountOpenDescriptors;
using testing::Exists;
using testing::IdentityOf;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::ScriptedWindow;
using testing::WriteBytes;

const std::string kTemp(kTempFileName);

// One run's world: a scratch directory, the run state, a scripted window,
// the engine pieces, and an Env that counts (and can fail) every call.
struct Rig {
  explicit Rig(Env* base = Env::Default()) : env(base) {}

  ScratchDir dir;
  RunState state;
  ScriptedWindow window;
  PairList pairs{window};
  LineRewriter lines{state, window, pairs};
  FaultInjectingEnv env;
  FileRewriter files{state, window, env, lines};

  std::string Put(const std::string& name, const std::string& bytes) {
    WriteBytes(dir / name, bytes);
    return dir / name;
  }
  bool TempLeft() const { return Exists(dir / kTemp); }
  // One file as a run handles it: the commit is done in the background, and
  // the run's end waits for it.
  void Process(const std::string& path) {
    files.ProcessFile(path);
    files.Finish();
  }
};

// ---------------------------------------------------------------------------
// What a file holds after a run.

struct BytesCase {
  const char* name;
  std::string before;
  std::string pairs;
  std::string after;  // equal to before: the file must not be touched
  std::int32_t replaced;
};

void PrintTo(const BytesCase* c, std::ostream* os) { *os << c->name; }

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A table whose texts run to megabytes is built once and its cases are
// handed to the tests by address: GoogleTest copies a parameter several
// times for every test it makes of it, at the start of every run of the
// program, which takes seconds under the address sanitizer.
template <typename Case>
std::vector<const Case*> AddressesOf(const std::vector<Case>& cases) {
  std::vector<const Case*> addresses;
  for (const Case& c : cases) addresses.push_back(&c);
  return addresses;
}

std::vector<BytesCase> MakeBytesCases() {
  using namespace std::string_literals;
  // 100 000 bytes: longer than the 32 KiB buffers, read and written whole.
  const std::string filler(100000, 'x');
  // About 60 KB of short lines, so that the first hit lies beyond what the
  // read buffer still holds: the start is copied from the file again.
  std::string many_lines;
  for (int i = 0; i < 6000; ++i) many_lines += "line " + std::to_string(i) + "\r\n";
  // About 1.3 MB: more than a rewritten text kept in memory (1 MiB).
  const std::string beyond_memory = Repeat("no hit here, just a line of text\r\n", 40000);
  return {
      {"Empty", "", "a\nb", "", 0},
      {"NoLineEnd", "abc", "b\nX", "aXc", 1},
      {"LoneCrLines", "a1\ra2\ra3", "a\nbb", "bb1\rbb2\rbb3", 3},
      {"LfOnlyLines", "x1\nx2\nx3\n", "x\nyy", "yy1\nyy2\nyy3\n", 3},
      {"CrLfLines", "one\r\ntwo\r\n", "o\n0", "0ne\r\ntw0\r\n", 2},
      {"CrCrLf", "a\r\r\nb", "b\nc", "a\r\r\nc", 1},
      {"LfCr", "a\n\rb\r", "b\nc", "a\n\rc\r", 1},
      {"MixedEndsKept", "ab\r\nab\nab\rab", "b\nB", "aB\r\naB\naB\raB", 4},
      {"NulIsText", "a\0b\r\n\0\0b"s, "b\nc", "a\0c\r\n\0\0c"s, 2},
      {"CtrlZEndsTheTextTailCopied", "ab\x1a" "cd ab\r\nab", "ab\nX", "X\x1a" "cd ab\r\nab", 1},
      {"CtrlZAfterLastLineEnd", "ab\r\n\x1a", "ab\nX", "X\r\n\x1a", 1},
      {"CtrlZFirstByte", "\x1a" "ab", "ab\nX", "\x1a" "ab", 0},
      {"CtrlZOnlyHitBehindIt", "cd\r\n\x1a" "ab", "ab\nX", "cd\r\n\x1a" "ab", 0},
      {"LongLineHitsNearBothEnds", "cat" + filler + "cat\r\ntail cat",
       "cat\ndog", "dog" + filler + "dog\r\ntail dog", 3},
      {"FirstHitFarIntoTheFile", many_lines + "cat\r\n", "cat\ndog", many_lines + "dog\r\n", 1},
      {"FirstHitFarIntoTheFileThenCtrlZ", many_lines + "cat\x1a" + many_lines,
       "cat\ndog", many_lines + "dog\x1a" + many_lines, 1},
      {"LongerThanKeptInMemory", "cat\r\n" + beyond_memory + "cat", "cat\ndog",
       "dog\r\n" + beyond_memory + "dog", 2},
      {"StartLongerThanKeptInMemory", beyond_memory + "cat\x1a" + beyond_memory, "cat\ndog",
       beyond_memory + "dog\x1a" + beyond_memory, 1},
      {"ReplacementEqualsSearch", "cat\nx", "cat\ncat", "cat\nx", 1},
      {"PairsGiveTheTextBack", "a\r\n", "a\nb\nb\na", "a\r\n", 2},
      {"ReplacementEqualsOccurrenceIgnoringCase", "CAT cat", "cat\nCAT", "CAT CAT", 2},
      {"SameTextWhereIgnoringCase", "CAT\r\n", "cat\nCAT", "CAT\r\n", 1},
      {"PairsInOrder", "ab\r\n", "a\nb\nb\nc", "cc\r\n", 3},
      {"CaseIgnored", "Cat CAT\r", "cat\ndog", "dog dog\r", 2},
  };
}

const std::vector<BytesCase>& BytesCases() {
  static const std::vector<BytesCase> cases = MakeBytesCases();
  return cases;
}

class FileBytesTest : public ::testing::TestWithParam<const BytesCase*> {};

TEST_P(FileBytesTest, RewritesExactlyTheReplacedText) {
  const BytesCase& c = *GetParam();
  Rig rig;
  rig.window.SetPairs(c.pairs);
  const std::string path = rig.Put("f.txt", c.before);
  const auto before = IdentityOf(path);

  rig.Process(path);

  EXPECT_EQ(ReadBytes(path), c.after);
  EXPECT_EQ(rig.state.ReplacedInFile, c.replaced);
  EXPECT_FALSE(rig.TempLeft());
  if (c.after == c.before) {
    // Nothing written, however many replacements put back the same bytes.
    EXPECT_EQ(IdentityOf(path), before);
    EXPECT_EQ(rig.env.Calls(FaultOp::kCreate), 0);
    EXPECT_EQ(rig.files.FilesChanged(), 0);
  } else {
    EXPECT_NE(IdentityOf(path).inode, before.inode);
    EXPECT_EQ(rig.files.FilesChanged(), 1);
  }
}

TEST_P(FileBytesTest, SimulateCountsTheSameAndWritesNothing) {
  const BytesCase& c = *GetParam();
  Rig rig;
  rig.window.SetPairs(c.pairs);
  rig.state.SimulateOnly = true;
  const std::string path = rig.Put("f.txt", c.before);
  const auto before = IdentityOf(path);

  rig.Process(path);

  EXPECT_EQ(ReadBytes(path), c.before);
  EXPECT_EQ(IdentityOf(path), before);
  EXPECT_EQ(rig.state.ReplacedInFile, c.replaced);
  EXPECT_EQ(rig.files.FilesChanged(), c.after != c.before ? 1 : 0);
  EXPECT_EQ(rig.env.Calls(FaultOp::kCreate), 0);
  EXPECT_EQ(rig.env.Calls(FaultOp::kRename), 0);
  EXPECT_EQ(rig.env.Calls(FaultOp::kRemove), 0);
  EXPECT_EQ(rig.env.Calls(FaultOp::kSetAttributes), 0);
}

// Points the system's directory for temporary files at `dir` while alive.
class TemporaryFilesIn {
 public:
  explicit TemporaryFilesIn(const std::string& dir) {
    const char* was = std::getenv(kName);
    if (was) was_ = was;
    had_ = was != nullptr;
    Set(dir);
  }
  ~TemporaryFilesIn() { Set(had_ ? was_ : std::string()); }

 private:
#ifdef _WIN32
  static constexpr const char* kName = "TMP";
  static void Set(const std::string& value) { _putenv_s(kName, value.c_str()); }
#else
  static constexpr const char* kName = "TMPDIR";
  void Set(const std::string& value) {
    if (value.empty() && !had_) {
      unsetenv(kName);
    } else {
      setenv(kName, value.c_str(), 1);
    }
  }
#endif
  std::string was_;
  bool had_ = false;
};

std::string ReadAll(DiffText& text) {
  std::string bytes;
  char buffer[4096];
  while (std::size_t got = text.ReadAt(bytes.size(), buffer, sizeof buffer)) bytes.append(buffer, got);
  return bytes;
}

// A preview is shown the file and what a real run would make of it; the
// new text goes beyond memory into scratch space outside the tree, which
// is gone once the file is done.
TEST_P(FileBytesTest, PreviewShowsTheRealRunsTextAndWritesNothing) {
  const BytesCase& c = *GetParam();
  Rig rig;
  ScratchDir scratch;
  TemporaryFilesIn temporary(scratch.path());
  rig.window.SetPairs(c.pairs);
  rig.state.SimulateOnly = true;
  int previews = 0;
  rig.files.SetPreview([&](const std::string& path, DiffText& before, DiffText& after) {
    ++previews;
    EXPECT_EQ(path, rig.dir / "f.txt");
    EXPECT_TRUE(ReadAll(before) == c.before);
    EXPECT_TRUE(ReadAll(after) == c.after);
  });
  const std::string path = rig.Put("f.txt", c.before);
  const auto before = IdentityOf(path);

  rig.Process(path);

  EXPECT_EQ(previews, c.after != c.before ? 1 : 0);
  EXPECT_EQ(IdentityOf(path), before);
  EXPECT_EQ(rig.env.Calls(FaultOp::kCreate), 0);
  EXPECT_TRUE(std::filesystem::is_empty(testing::FsPath(scratch.path())));
}

// Scratch space that fills up: the preview's failure names the scratch
// write, whatever step of the file was under way, and the file stays.
TEST(FileRewriterTest, PreviewWithFullScratchSpaceNamesTheScratchWrite) {
  class FullScratch : public ForwardingEnv {
   public:
    FullScratch() : ForwardingEnv(Env::Default()) {}
    IoCode CreateScratch(std::unique_ptr<WritableFile>* writer, std::unique_ptr<ReadableFile>* reader) override {
      struct Full : ForwardingWritableFile {
        using ForwardingWritableFile::ForwardingWritableFile;
        IoCode Write(const char*, std::size_t) override { return IoCodeFromErrno(ENOSPC); }
      };
      IoCode code = ForwardingEnv::CreateScratch(writer, reader);
      if (code == kIoOk) *writer = std::make_unique<Full>(std::move(*writer));
      return code;
    }
  } full;
  Rig rig(&full);
  rig.window.SetPairs("a\nb");
  rig.state.SimulateOnly = true;
  rig.files.SetPreview([](const std::string&, DiffText&, DiffText&) { ADD_FAILURE() << "shown"; });
  // Beyond what a preview holds in memory (1 MiB), in lines of their own.
  std::string text;
  while (text.size() <= (std::size_t{3} << 20)) text += "a line of a\n";
  const std::string path = rig.Put("f.txt", text);
  try {
    rig.Process(path);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Code(), kIoDiskFull);
    EXPECT_EQ(e.Operation(), "write the scratch file");
    EXPECT_EQ(e.Path(), path);
  }
  EXPECT_TRUE(ReadBytes(path) == text);
}

INSTANTIATE_TEST_SUITE_P(Files, FileBytesTest, ::testing::ValuesIn(AddressesOf(BytesCases())),
                         [](const auto& info) { return std::string(info.param->name); });

// ---------------------------------------------------------------------------
// Lines, counters, labels and the window.

TEST(FileRewriterTest, NumbersLinesByEveryKindOfLineEnd) {
  Rig rig;
  rig.window.SetPairs("x\ny");
  rig.window.confirm = true;
  rig.state.ConfirmEach = true;
  const std::string path = rig.Put("f.txt", "x\r\nx\rx\n\rx\r\r\nx");
  rig.Process(path);
  std::vector<std::int32_t> numbers;
  for (const auto& call : rig.window.confirm_calls) {
    numbers.push_back(call.line_number);
    EXPECT_EQ(call.path, path);
  }
  // Lines: x | x | x | (empty) | x | (empty) | x
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2, 3, 5, 7}));
  EXPECT_EQ(ReadBytes(path), "y\r\ny\ry\n\ry\r\r\ny");
}

TEST(FileRewriterTest, ResetsAndShowsTheFileBeforeOpeningIt) {
  Rig rig;
  rig.window.SetPairs("a\nb");
  rig.state.FoundInFile = 7;
  rig.state.ReplacedInFile = 7;
  rig.state.TotalFound = 7;
  const std::string path = rig.Put("f.txt", "a\r\na\r\na");
  int opens_at_pump = -1;
  rig.window.on_message = [&] {
    if (opens_at_pump < 0) opens_at_pump = rig.env.Calls(FaultOp::kOpenForRead);
  };

  rig.Process(path);

  ASSERT_GE(rig.window.label_log.size(), 3u);
  EXPECT_EQ(rig.window.label_log[0], std::make_pair(RunLabel::LFileName, path));
  EXPECT_EQ(rig.window.label_log[1], std::make_pair(RunLabel::LNbReplacedInFile, std::string("0")));
  EXPECT_EQ(rig.window.label_log[2], std::make_pair(RunLabel::LNBFoundInFile, std::string("0")));
  EXPECT_EQ(opens_at_pump, 0);
  EXPECT_EQ(rig.window.messages_pumped, 1);
  EXPECT_EQ(rig.state.FoundInFile, 3);
  EXPECT_EQ(rig.state.TotalFound, 10);
  EXPECT_EQ(rig.window.Label(RunLabel::LNbReplacedInFile), "3");
  // One tick per line read.
  EXPECT_EQ(rig.state.TickCounter, 3);
}

TEST(FileRewriterTest, EveryOccurrenceDeclinedLeavesTheFileAlone) {
  Rig rig;
  rig.window.SetPairs("cat\ndog");
  rig.window.confirm = true;
  rig.state.ConfirmEach = true;
  rig.window.confirm_answers = {mrNo, mrNo, mrNo};
  const std::string path = rig.Put("f.txt", "cat cat\r\ncat\r\n");
  const auto before = IdentityOf(path);

  rig.Process(path);

  EXPECT_EQ(rig.state.FoundInFile, 3);
  EXPECT_EQ(rig.state.ReplacedInFile, 0);
  EXPECT_EQ(IdentityOf(path), before);
  EXPECT_EQ(rig.env.Calls(FaultOp::kCreate), 0);
  EXPECT_FALSE(rig.TempLeft());
  EXPECT_EQ(rig.files.FilesChanged(), 0);
}

// Stop arrives through a pumped message: at the start of the file, or at
// the 101st line's tick.
class StopTest : public ::testing::TestWithParam<int> {};

TEST_P(StopTest, StopLeavesTheFileUntouched) {
  const int stop_at_message = GetParam();
  Rig rig;
  rig.window.SetPairs("cat\ndog");
  const std::string path = rig.Put("f.txt", Repeat("a cat\r\n", 300));
  const auto before = IdentityOf(path);
  rig.window.on_message = [&] {
    if (rig.window.messages_pumped == stop_at_message) rig.state.StopRequested = true;
  };

  rig.Process(path);

  EXPECT_EQ(IdentityOf(path), before);
  EXPECT_EQ(ReadBytes(path), Repeat("a cat\r\n", 300));
  EXPECT_FALSE(rig.TempLeft());
  EXPECT_EQ(rig.files.FilesChanged(), 0);
  // The counters keep what was counted before the stop.
  const int lines_read = stop_at_message == 1 ? 0 : 101;
  EXPECT_EQ(rig.state.ReplacedInFile, lines_read);
  EXPECT_EQ(rig.window.Label(RunLabel::LNbReplacedInFile), std::to_string(lines_read));
}

INSTANTIATE_TEST_SUITE_P(Moments, StopTest, ::testing::Values(1, 2));

// A line of 4 MiB streams through: messages are pumped and the counters
// move while it goes, and a stop in its middle leaves the file untouched.
TEST(FileRewriterTest, StopDuringALongLineLeavesTheFileUntouched) {
  Rig rig;
  rig.window.SetPairs("cat\ndog");
  const std::string text = Repeat("a cat ", 700000) + "\r\nlast cat\r\n";
  const std::string path = rig.Put("f.txt", text);
  const auto before = IdentityOf(path);
  std::int32_t replaced_at_stop = -1;
  rig.window.on_message = [&] {
    if (rig.window.messages_pumped == 3) {
      rig.state.StopRequested = true;
      replaced_at_stop = rig.state.ReplacedInFile;
    }
  };

  rig.Process(path);

  EXPECT_GT(replaced_at_stop, 0);
  EXPECT_LT(replaced_at_stop, 700000);
  EXPECT_EQ(rig.window.Label(RunLabel::LNbReplacedInFile), std::to_string(rig.state.ReplacedInFile));
  EXPECT_EQ(IdentityOf(path), before);
  EXPECT_EQ(ReadBytes(path), text);
  EXPECT_FALSE(rig.TempLeft());
  EXPECT_EQ(rig.files.FilesChanged(), 0);
}

// A long line whose pairs give its text back is not written; one whose text
// differs only far into the line is written from there, the same bytes
// before it.
TEST(FileRewriterTest, LongLineWrittenOnlyWhereItsTextDiffers) {
  struct Case {
    const char* pairs;
    std::string text;
    std::string expected;
  };
  const std::string run = Repeat("ab ", 100000);
  const Case cases[] = {
      {"ab\nXY\nXY\nab", run + "\n" + run, run + "\n" + run},
      {"ab\nXY\nXY\nab\nzz\nq", run + "zz" + run + "\r\n", run + "q" + run + "\r\n"},
      {"ab\nXY\nXY\nab\nzz\nq", "zz" + run, "q" + run},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.window.SetPairs(c.pairs);
    const std::string path = rig.Put("f.txt", c.text);
    const auto before = IdentityOf(path);
    rig.Process(path);
    EXPECT_EQ(ReadBytes(path), c.expected);
    EXPECT_EQ(IdentityOf(path) == before, c.text == c.expected);
    EXPECT_FALSE(rig.TempLeft());
  }
}

TEST(FileRewriterTest, AbortInTheConfirmationLeavesTheFileUntouched) {
  Rig rig;
  rig.window.SetPairs("cat\ndog");
  rig.window.confirm = true;
  rig.state.ConfirmEach = true;
  rig.window.confirm_answers = {mrYes, mrYes, mrAbort};
  const std::string path = rig.Put("f.txt", "cat\r\ncat cat\r\ncat\r\n");
  const auto before = IdentityOf(path);

  rig.Process(path);

  EXPECT_TRUE(rig.state.StopRequested);
  EXPECT_EQ(rig.state.ReplacedInFile, 2);
  EXPECT_EQ(rig.window.confirm_calls.size(), 3u);
  EXPECT_EQ(IdentityOf(path), before);
  EXPECT_FALSE(rig.TempLeft());
}

// ---------------------------------------------------------------------------
// The temporary file and the commit, on disk.

#ifndef _WIN32  // permission bits, links and directory modes
class ModeTest : public ::testing::TestWithParam<mode_t> {};

TEST_P(ModeTest, PermissionBitsSurviveTheRewrite) {
  Rig rig;
  rig.window.SetPairs("a\nb");
  const std::string path = rig.Put("f.txt", "a");
  ASSERT_EQ(::chmod(path.c_str(), GetParam()), 0);
  rig.Process(path);
  EXPECT_EQ(ReadBytes(path), "b");
  EXPECT_EQ(IdentityOf(path).mode, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest, ::testing::Values(0600, 0755, 0640, 0444));
#endif  // POSIX only

TEST(FileRewriterTest, LeftoverTemporaryFileIsReplacedAndRemoved) {
  Rig rig;
  rig.window.SetPairs("a\nb");
  rig.Put(kTemp, "leftover of an earlier run");
  ASSERT_EQ(::chmod((rig.dir / kTemp).c_str(), 0444), 0);
  const std::string path = rig.Put("f.txt", "a\r\n");
  rig.Process(path);
  EXPECT_EQ(ReadBytes(path), "b\r\n");
  EXPECT_FALSE(rig.TempLeft());
}

#ifndef _WIN32  // permission bits, links and directory modes
TEST(FileRewriterTest, LinkAtTheTemporaryNameIsNotFollowed) {
  Rig rig;
  rig.window.SetPairs("a\nb");
  ScratchDir elsewhere;
  WriteBytes(elsewhere / "victim", "precious");
  ASSERT_EQ(::symlink((elsewhere / "victim").c_str(), (rig.dir / kTemp).c_str()), 0);
  const std::string path = rig.Put("f.txt", "a\r\n");

  rig.Process(path);

  EXPECT_EQ(ReadBytes(elsewhere / "victim"), "precious");
  EXPECT_EQ(ReadBytes(path), "b\r\n");
  EXPECT_FALSE(rig.TempLeft());
}
#endif  // POSIX only

TEST(FileRewriterTest, FileNamedLikeTheTemporaryFileIsNeverDestroyed) {
  Rig rig;
  rig.window.SetPairs("a\nb");
  const std::string path = rig.Put(kTemp, "a\r\nkeep\r\n");
  rig.state.SimulateOnly = true;
  rig.Process(path);
  EXPECT_EQ(rig.state.ReplacedInFile, 1);

  rig.state.SimulateOnly = false;
  try {
    rig.Process(path);
    FAIL() << "rewriting the temporary file's namesake must fail";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), "File access denied");
  }
  EXPECT_EQ(ReadBytes(path), "a\r\nkeep\r\n");
}

TEST(FileRewriterTest, MissingFileFailsWithFileNotFound) {
  Rig rig;
  rig.window.SetPairs("a\nb");
  try {
    rig.Process(rig.dir / "gone.txt");
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Code(), 2);
    EXPECT_STREQ(e.what(), "File not found");
  }
  EXPECT_EQ(rig.env.Calls(FaultOp::kCreate), 0);
}

#ifndef _WIN32  // permission bits, links and directory modes
TEST(FileRewriterTest, ReadOnlyDirectoryFailsOnlyWhereAFileMustChange) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only directories";
  Rig rig;
  rig.window.SetPairs("cat\ndog");
  const std::string quiet = rig.Put("quiet.txt", "nothing to see\r\n");
  const std::string hit = rig.Put("hit.txt", "a cat\r\n");
  ASSERT_EQ(::chmod(rig.dir.path().c_str(), 0500), 0);

  rig.Process(quiet);
  try {
    rig.Process(hit);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), "File access denied");
  }
  EXPECT_EQ(ReadBytes(hit), "a cat\r\n");
  EXPECT_FALSE(rig.TempLeft());
}
#endif  // POSIX only

struct InjectedCase {
  const char* name;
  FaultOp op;
  int err;
  const char* message;
};

class InjectedFailureTest : public ::testing::TestWithParam<InjectedCase> {};

// What the real file system gives when the directory is unwritable or the
// disk fills up, shown here also to the superuser.
TEST_P(InjectedFailureTest, OriginalStaysIntact) {
  const InjectedCase& c = GetParam();
  Rig rig;
  rig.window.SetPairs("cat\ndog");
  std::string content = Repeat("a cat and more text\r\n", 5000);  // several buffers
  const std::string path = rig.Put("f.txt", content);
  const auto before = IdentityOf(path);
  rig.env.FailNth(c.op, 1, c.err, FaultMode::kPersistent);
  try {
    rig.Process(path);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), c.message);
  }
  EXPECT_EQ(IdentityOf(path), before);
  EXPECT_EQ(ReadBytes(path), content);
  EXPECT_FALSE(rig.TempLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InjectedFailureTest,
    ::testing::Values(InjectedCase{"DirectoryNotWritable", FaultOp::kCreate, EACCES, "File access denied"},
                      InjectedCase{"DiskFullWhileWriting", FaultOp::kWrite, ENOSPC, "Disk full"},
                      InjectedCase{"DiskFullAtSync", FaultOp::kSync, ENOSPC, "Disk full"},
                      InjectedCase{"QuotaAtClose", FaultOp::kClose, EDQUOT, "Disk full"},
                      InjectedCase{"DeviceErrorWhileReading", FaultOp::kRead, EIO, "I/O error 5"},
                      InjectedCase{"RenameRefused", FaultOp::kRename, EBUSY, "I/O error 16"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileRewriterTest, FailedCleanUpDoesNotHideTheFailure) {
  Rig rig;
  rig.window.SetPairs("cat\ndog");
  const std::string path = rig.Put("f.txt", "cat\r\n");
  rig.env.FailNth(FaultOp::kSync, 1, ENOSPC, FaultMode::kPersistent);
  rig.env.FailNth(FaultOp::kRemove, 1, EIO, FaultMode::kPersistent);
  try {
    rig.Process(path);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Code(), 101);
  }
  EXPECT_EQ(ReadBytes(path), "cat\r\n");
  EXPECT_EQ(rig.env.Faults(FaultOp::kRemove), 1);
}

TEST(FileRewriterTest, OwnerThatCannotBeKeptIsNoFailure) {
  Rig rig;
  rig.window.SetPairs("cat\ndog");
  const std::string path = rig.Put("f.txt", "cat\r\n");
  rig.env.FailNth(FaultOp::kSetOwner, 1, EPERM);
  rig.Process(path);
  EXPECT_EQ(ReadBytes(path), "dog\r\n");
  EXPECT_EQ(rig.env.Faults(FaultOp::kSetOwner), 1);
}

// ---------------------------------------------------------------------------
// SQLite's I/O-error sweep: fail the Nth call of each kind, once or from
// then on, until no call of that kind is left to fail.

struct SweepFile {
  const char* name;
  std::string before;
  std::string after;  // the complete rewrite
};

void PrintTo(const SweepFile* f, std::ostream* os) { *os << f->name; }

std::vector<SweepFile> MakeSweepFiles() {
  std::string body = Repeat("plain line without a hit\r\n", 3000);  // about 78 KB
  return {
      {"ManyHits", "cat\r\n" + body + "cat\n" + body + "cat\x1a" "tail cat",
       "dog\r\n" + body + "dog\n" + body + "dog\x1a" "tail cat"},
      {"LateHit", body + "a cat", body + "a dog"},
      {"NoHit", body, body},
      // Longer than a rewritten text kept in memory: it goes on in the
      // temporary file before the commit.
      {"BeyondMemory", "cat\r\n" + Repeat(body, 14) + "cat", "dog\r\n" + Repeat(body, 14) + "dog"},
  };
}

const std::vector<SweepFile>& SweepFiles() {
  static const std::vector<SweepFile> files = MakeSweepFiles();
  return files;
}

using SweepParam = std::tuple<const SweepFile*, FaultMode, int>;

std::string SweepName(const ::testing::TestParamInfo<SweepParam>& info) {
  const auto& [file, mode, err] = info.param;
  return std::string(file->name) + (mode == FaultMode::kTransient ? "Transient" : "Persistent") +
         (err == EIO ? "EIO" : err == ENOSPC ? "ENOSPC" : "EACCES");
}

class IoErrorSweepTest : public ::testing::TestWithParam<SweepParam> {};

TEST_P(IoErrorSweepTest, FileIsIntactOrCompletelyRewritten) {
  const auto& [file_address, mode, err] = GetParam();
  const SweepFile& file = *file_address;
  ScratchDir dir;
  const std::string path = dir / "f.txt";
  int runs_with_a_fault = 0;
  for (int op_index = 0; op_index < kFaultOpCount; ++op_index) {
    const FaultOp op = static_cast<FaultOp>(op_index);
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(FaultOpName(op)) + " call " + std::to_string(n));
      WriteBytes(path, file.before);
      RunState state;
      ScriptedWindow window;
      window.SetPairs("cat\ndog");
      PairList pairs(window);
      LineRewriter lines(state, window, pairs);
      FaultInjectingEnv env;
      FileRewriter files(state, window, env, lines);
      env.FailNth(op, n, err, mode);
      const int descriptors = CountOpenDescriptors();

      bool raised = false;
      try {
        files.ProcessFile(path);
        files.Finish();
      } catch (const EInOutError& e) {
        raised = true;
        // The first failure is the one reported.
        EXPECT_EQ(e.Code(), IoCodeFromErrno(err));
      }

      EXPECT_EQ(CountOpenDescriptors(), descriptors);
      EXPECT_FALSE(Exists(dir / kTemp));
      if (env.TotalFaults() == 0) {
        EXPECT_FALSE(raised);
        EXPECT_EQ(ReadBytes(path), file.after);
        break;
      }
      ++runs_with_a_fault;
      const bool owner_not_kept = op == FaultOp::kSetOwner && IoCodeFromErrno(err) == 5;
      // Closing the temporary file after its rename only releases it: the
      // text is synced and in place, and no failure is reported.
      if (!owner_not_kept && op != FaultOp::kClose) {
        EXPECT_TRUE(raised) << "a failure went unreported";
      }
      if (owner_not_kept) {
        EXPECT_FALSE(raised);
      }
      // Only the directory sync comes after the rename; what is not raised
      // is done.
      const bool committed = !raised || op == FaultOp::kSyncDirectory;
      EXPECT_EQ(ReadBytes(path), committed ? file.after : file.before);
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(runs_with_a_fault, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sweep, IoErrorSweepTest,
    ::testing::Combine(::testing::ValuesIn(AddressesOf(SweepFiles())),
                       ::testing::Values(FaultMode::kTransient, FaultMode::kPersistent),
                       ::testing::Values(EIO, ENOSPC, EACCES)),
    SweepName);

// ---------------------------------------------------------------------------
// Commits in the background: a file's commit goes on while the next file is
// read, so its failure is raised by a later call.

TEST(CommitTest, FailedCommitIsRaisedLaterNamingItsFileAndLaterFilesStayAsTheyWere) {
  Rig rig;
  rig.window.SetPairs("cat\ndog");
  const std::string a = rig.Put("a.txt", "a cat\r\n");
  const std::string b = rig.Put("b.txt", "b cat\r\n");
  rig.env.FailNth(FaultOp::kRename, 1, EBUSY);
  try {
    rig.files.ProcessFile(a);
    rig.files.ProcessFile(b);
    rig.files.Finish();
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), "I/O error 16");
    EXPECT_EQ(e.Path(), a);
  }
  // Raised once: the end of the failed run has nothing more to report.
  EXPECT_NO_THROW(rig.files.FinishAfterFailure());
  EXPECT_EQ(ReadBytes(a), "a cat\r\n");
  EXPECT_EQ(ReadBytes(b), "b cat\r\n");
  EXPECT_FALSE(rig.TempLeft());

  // The next run starts afresh.
  rig.Process(b);
  EXPECT_EQ(ReadBytes(b), "b dog\r\n");
}

TEST(CommitTest, WithConfirmationNoQuestionFollowsAFailedCommit) {
  Rig rig;
  rig.window.SetPairs("cat\ndog");
  rig.window.confirm = true;
  rig.state.ConfirmEach = true;
  const std::string a = rig.Put("a.txt", "a cat\r\n");
  const std::string b = rig.Put("b.txt", "b cat\r\n");
  rig.env.FailNth(FaultOp::kSync, 1, ENOSPC);
  rig.files.ProcessFile(a);
  EXPECT_THROW(rig.files.ProcessFile(b), EInOutError);
  EXPECT_EQ(rig.window.confirm_calls.size(), 1u);
  EXPECT_EQ(ReadBytes(a), "a cat\r\n");
  EXPECT_FALSE(rig.TempLeft());
}

TEST(CommitTest, RunLeftAfterAFailureStillPutsItsRenamesOnDisk) {
  Rig rig;
  rig.window.SetPairs("cat\ndog");
  const std::string a = rig.Put("a.txt", "a cat\r\n");
  rig.files.ProcessFile(a);
  rig.files.FinishAfterFailure();
  EXPECT_EQ(ReadBytes(a), "a dog\r\n");
  EXPECT_EQ(rig.env.Calls(FaultOp::kSyncDirectory), 1);
}

// A disk whose syncs take a while; counts the temporary files open at once
// and the renames done.
class SlowDiskEnv : public ForwardingEnv {
 public:
  explicit SlowDiskEnv(std::chrono::milliseconds sync_time)
      : ForwardingEnv(Env::Default()), sync_time_(sync_time) {}

  std::atomic<int> open_temps{0};
  std::atomic<int> most_open_temps{0};
  std::atomic<int> renames{0};

  IoCode CreateTemporary(Directory& directory, std::string_view name,
                         std::unique_ptr<WritableFile>* file) override {
    std::unique_ptr<WritableFile> base;
    return Slow(ForwardingEnv::CreateTemporary(directory, name, &base), &base, file);
  }
  IoCode CreateNamelessTemporary(Directory& directory, std::string_view name,
                                 std::unique_ptr<WritableFile>* file) override {
    std::unique_ptr<WritableFile> base;
    return Slow(ForwardingEnv::CreateNamelessTemporary(directory, name, &base), &base, file);
  }

 private:
  IoCode Slow(IoCode code, std::unique_ptr<WritableFile>* base, std::unique_ptr<WritableFile>* file) {
    if (code == kIoOk) {
      file->reset(new SlowFile(std::move(*base), this));
      int open = ++open_temps;
      for (int most = most_open_temps; open > most && !most_open_temps.compare_exchange_weak(most, open);) {
      }
    }
    return code;
  }

  class SlowFile : public ForwardingWritableFile {
   public:
    SlowFile(std::unique_ptr<WritableFile> base, SlowDiskEnv* env)
        : ForwardingWritableFile(std::move(base)), env_(env) {}
    ~SlowFile() override {
      if (!closed_) --env_->open_temps;
    }
    IoCode Sync() override {
      std::this_thread::sleep_for(env_->sync_time_);
      return ForwardingWritableFile::Sync();
    }
    IoCode RenameOver(std::string_view target) override {
      IoCode code = ForwardingWritableFile::RenameOver(target);
      ++env_->renames;
      return code;
    }
    IoCode Close() override {
      IoCode code = ForwardingWritableFile::Close();
      if (!closed_) --env_->open_temps;
      closed_ = true;
      return code;
    }

   private:
    SlowDiskEnv* env_;
    bool closed_ = false;
  };

  std::chrono::milliseconds sync_time_;
};

// However slow the disk, the run gets only so far ahead of its commits.
TEST(CommitTest, CommitsWaitingAreBounded) {
  SlowDiskEnv env(std::chrono::milliseconds(2));
  Rig rig(&env);
  rig.window.SetPairs("cat\ndog");
  constexpr int kFiles = 200;
  int started = 0;
  int most_waiting = 0;
  rig.window.on_message = [&] {
    // At the start of a file, the ones before it have been handed over.
    if (rig.state.TickCounter == 0) most_waiting = std::max(most_waiting, started++ - env.renames.load());
  };
  for (int i = 0; i < kFiles; ++i) {
    rig.state.TickCounter = 0;
    rig.files.ProcessFile(rig.Put("f" + std::to_string(i) + ".txt", "a cat\n"));
  }
  rig.files.Finish();
  EXPECT_EQ(env.renames, kFiles);
  EXPECT_LE(most_waiting, static_cast<int>(kCommitJobs) + 1);
  // Had the run waited for each commit, at most one file would wait; how
  // many more depends on the machine's speed, as files synced together
  // are done in groups.
  EXPECT_GT(most_waiting, 1) << "the run did not go on while files were committed";
}

TEST(CommitTest, TemporaryFilesOpenAtOnceAreBounded) {
  SlowDiskEnv env(std::chrono::milliseconds(20));
  Rig rig(&env);
  rig.window.SetPairs("cat\ndog");
  // Each text is longer than is kept in memory, so it goes on in a
  // temporary file the run opens; each in a directory of its own, so that
  // nothing but the bound keeps the run from opening them all.
  const std::string text = "cat\n" + Repeat("no hit here, just a line of text\n", 35000);
  for (int i = 0; i < 12; ++i) {
    const std::string dir = rig.dir / ("d" + std::to_string(i));
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    WriteBytes(dir + "/f.txt", text);
    rig.files.ProcessFile(dir + "/f.txt");
  }
  rig.files.Finish();
  EXPECT_EQ(env.renames, 12);
  EXPECT_EQ(env.open_temps, 0);
  EXPECT_LE(env.most_open_temps, kHandedTemps + 1);
}

// How commits make their temporary files and put them on disk: as the
// system allows (nameless files synced together where it has them), or as
// where it has neither (a named file each, each synced alone).
enum class CommitWay { kSystem, kFallback };

std::string CommitWayName(CommitWay way) { return way == CommitWay::kSystem ? "System" : "Fallback"; }

// Refuses nameless files and syncs of a whole file system in the fallback,
// and counts which way each commit took.
class CommitWayEnv : public ForwardingEnv {
 public:
  explicit CommitWayEnv(CommitWay way) : ForwardingEnv(Env::Default()), way_(way) {}

  std::atomic<int> nameless{0};
  std::atomic<int> named{0};
  std::atomic<int> file_system_syncs{0};

  IoCode CreateTemporary(Directory& directory, std::string_view name,
                         std::unique_ptr<WritableFile>* file) override {
    IoCode code = ForwardingEnv::CreateTemporary(directory, name, file);
    if (code == kIoOk) ++named;
    return code;
  }
  IoCode CreateNamelessTemporary(Directory& directory, std::string_view name,
                                 std::unique_ptr<WritableFile>* file) override {
    if (way_ == CommitWay::kFallback) return kIoUnsupported;
    IoCode code = ForwardingEnv::CreateNamelessTemporary(directory, name, file);
    if (code == kIoOk) ++nameless;
    return code;
  }
  IoCode SyncFileSystem(Directory& directory) override {
    if (way_ == CommitWay::kFallback) return kIoUnsupported;
    IoCode code = ForwardingEnv::SyncFileSystem(directory);
    if (code == kIoOk) ++file_system_syncs;
    return code;
  }

  // After a run that committed files: they went the way asked for, the
  // system's own wherever this one makes nameless files in `dir`.
  void ExpectWayTaken(const std::string& dir) {
    if (way_ == CommitWay::kFallback) {
      EXPECT_EQ(nameless, 0);
      EXPECT_EQ(file_system_syncs, 0);
      EXPECT_GT(named, 0);
      return;
    }
    std::shared_ptr<Directory> directory;
    ASSERT_EQ(Env::Default()->OpenDirectory(dir, &directory), kIoOk);
    std::unique_ptr<WritableFile> probe;
    if (Env::Default()->CreateNamelessTemporary(*directory, "probe", &probe) == kIoOk) {
      (void)probe->Close();
      EXPECT_GT(nameless, 0);
      EXPECT_EQ(named, 0);
    }
  }

 private:
  CommitWay way_;
};

// The I/O-error sweep over a run of several files in several directories,
// whose commits overlap: whatever fails, each file is intact or completely
// rewritten, no temporary file is left, nothing stays open, and a failure is
// reported.
class TreeSweepTest : public ::testing::TestWithParam<std::tuple<FaultMode, CommitWay>> {};

TEST_P(TreeSweepTest, EachFileIsIntactOrCompletelyRewritten) {
  const auto [mode, way] = GetParam();
  ScratchDir root;
  const std::string body = Repeat("plain line without a hit\r\n", 400);
  struct File {
    std::string path, before, after;
  };
  std::vector<File> tree;
  for (const char* d : {"one", "two", "three"}) {
    const std::string dir = root / d;
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    tree.push_back({dir + "/hit.txt", "cat\r\n" + body + "cat", "dog\r\n" + body + "dog"});
    tree.push_back({dir + "/quiet.txt", body, body});
    tree.push_back({dir + "/late.txt", body + "a cat\n", body + "a dog\n"});
  }
  for (int op_index = 0; op_index < kFaultOpCount; ++op_index) {
    const FaultOp op = static_cast<FaultOp>(op_index);
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(FaultOpName(op)) + " call " + std::to_string(n));
      for (const File& f : tree) WriteBytes(f.path, f.before);
      RunState state;
      ScriptedWindow window;
      window.SetPairs("cat\ndog");
      PairList pairs(window);
      LineRewriter lines(state, window, pairs);
      CommitWayEnv commits(way);
      FaultInjectingEnv env(&commits);
      const int descriptors = CountOpenDescriptors();
      bool raised = false;
      {
        FileRewriter files(state, window, env, lines);
        env.FailNth(op, n, EIO, mode);
        try {
          for (const File& f : tree) files.ProcessFile(f.path);
          files.Finish();
        } catch (const EInOutError& e) {
          raised = true;
          EXPECT_EQ(e.Code(), IoCodeFromErrno(EIO));
          // As a run ends after a failure: a commit that failed before may
          // take its place.
          try {
            files.FinishAfterFailure();
          } catch (const EInOutError& earlier) {
            EXPECT_EQ(earlier.Code(), IoCodeFromErrno(EIO));
          }
        }
      }
      EXPECT_EQ(CountOpenDescriptors(), descriptors);
      bool all_rewritten = true;
      for (const File& f : tree) {
        const std::string bytes = ReadBytes(f.path);
        EXPECT_TRUE(bytes == f.before || bytes == f.after) << f.path;
        all_rewritten = all_rewritten && bytes == f.after;
        EXPECT_FALSE(Exists(SplitPath(f.path) + kTemp));
      }
      if (env.TotalFaults() == 0) {
        EXPECT_FALSE(raised);
        EXPECT_TRUE(all_rewritten);
        commits.ExpectWayTaken(root.path());
        break;
      }
      // Closing a temporary file after its rename only releases it.
      if (op != FaultOp::kClose) {
        EXPECT_TRUE(raised) << "a failure went unreported";
      }
      if (!raised) {
        EXPECT_TRUE(all_rewritten) << "a failure went unreported";
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, TreeSweepTest,
                         ::testing::Combine(::testing::Values(FaultMode::kTransient, FaultMode::kPersistent),
                                            ::testing::Values(CommitWay::kSystem, CommitWay::kFallback)),
                         [](const auto& info) {
                           return (std::get<0>(info.param) == FaultMode::kTransient ? "Transient" : "Persistent") +
                                  CommitWayName(std::get<1>(info.param));
                         });

// A power loss at any point of a run over a tree: whatever was not synced
// is lost (file data cut back, renames in directories not synced undone),
// and still every file is its old text or its new one, never a part.
class CrashTest : public ::testing::TestWithParam<CommitWay> {};

TEST_P(CrashTest, EveryFileIsOldOrNewAfterAPowerLossAnywhere) {
  ScratchDir dir;
  struct File {
    std::string path, before, after;
  };
  std::vector<File> tree;
  for (int d = 0; d < 3; ++d) {
    const std::string sub = dir / ("d" + std::to_string(d));
    ASSERT_TRUE(std::filesystem::create_directory(sub));
    for (int f = 0; f < 2; ++f) {
      const std::string body = Repeat("line " + std::to_string(f) + "\n", 50 * (f + 1));
      tree.push_back({sub + "/f" + std::to_string(f) + ".txt", "cat\r\n" + body, "dog\r\n" + body});
    }
  }
  for (int n = 1;; ++n) {
    SCOPED_TRACE("power lost at call " + std::to_string(n));
    for (const File& f : tree) WriteBytes(f.path, f.before);
    CommitWayEnv commits(GetParam());
    Rig rig(&commits);
    rig.window.SetPairs("cat\ndog");
    rig.env.CrashAtCall(n);
    try {
      for (const File& f : tree) rig.files.ProcessFile(f.path);
      rig.files.Finish();
    } catch (const EInOutError&) {
      try {
        rig.files.FinishAfterFailure();
      } catch (const EInOutError&) {
        // The run already failed; what counts is what is on disk.
      }
    }
    const bool crashed = rig.env.Crashed();
    rig.env.ApplyCrash();
    for (const File& f : tree) {
      const std::string bytes = ReadBytes(f.path);
      EXPECT_TRUE(bytes == f.before || bytes == f.after) << f.path << " holds " << bytes.size() << " bytes";
      if (!crashed) {
        EXPECT_EQ(bytes, f.after);
      }
    }
    if (!crashed) commits.ExpectWayTaken(dir.path());
    if (!crashed || ::testing::Test::HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Commits, CrashTest, ::testing::Values(CommitWay::kSystem, CommitWay::kFallback),
                         [](const auto& info) { return CommitWayName(info.param); });

// ---------------------------------------------------------------------------
// Random files against a plain reference.

// Hands out file contents in small pieces, so that line ends, Ctrl-Z and
// hits fall on every kind of buffer boundary.
class ChoppyEnv : public ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  std::size_t piece = 1;

  IoCode OpenForRead(Directory& directory, std::string_view name,
                     std::unique_ptr<ReadableFile>* file) override {
    std::unique_ptr<ReadableFile> base;
    IoCode code = ForwardingEnv::OpenForRead(directory, name, &base);
    if (code == kIoOk) file->reset(new Choppy(std::move(base), piece));
    return code;
  }

 private:
  class Choppy : public ForwardingReadableFile {
   public:
    Choppy(std::unique_ptr<ReadableFile> base, std::size_t piece)
        : ForwardingReadableFile(std::move(base)), piece_(piece) {}
    IoCode Read(char* buffer, std::size_t n, std::size_t* got) override {
      return ForwardingReadableFile::Read(buffer, std::min(n, piece_), got);
    }
    IoCode ReadAt(std::uint64_t offset, char* buffer, std::size_t n, std::size_t* got) override {
      return ForwardingReadableFile::ReadAt(offset, buffer, std::min(n, piece_), got);
    }

   private:
    std::size_t piece_;
  };
};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Search from `from` on, ASCII letters compared without case when asked.
std::size_t ReferenceFind(const std::string& hay, const std::string& needle, std::size_t from,
                          bool case_sensitive) {
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    bool match = true;
    for (std::size_t k = 0; k < needle.size() && match; ++k) {
      match = case_sensitive ? hay[i + k] == needle[k] : Upper(hay[i + k]) == Upper(needle[k]);
    }
    if (match) return i;
  }
  return std::string::npos;
}

struct Reference {
  std::string bytes;
  int replaced = 0;
  int lines = 0;
  std::vector<std::int32_t> hit_lines;  // line number of each replacement
};

// Lines with their own ends, each pair in order replacing left to right
// without rescanning what it inserted, the bytes from a Ctrl-Z on kept.
Reference ReferenceRewrite(const std::string& text,
                           const std::vector<std::pair<std::string, std::string>>& pairs,
                           bool case_sensitive) {
  Reference ref;
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\x1a') {
    std::size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n' && text[j] != '\x1a') ++j;
    std::string line = text.substr(i, j - i);
    std::string end;
    if (j < text.size() && text[j] == '\r') {
      end = (j + 1 < text.size() && text[j + 1] == '\n') ? "\r\n" : "\r";
    } else if (j < text.size() && text[j] == '\n') {
      end = "\n";
    }
    ++ref.lines;
    for (const auto& [search, replacement] : pairs) {
      if (search.empty()) continue;
      // What the pair inserts is never searched again by it.
      std::string out;
      std::size_t from = 0;
      for (;;) {
        std::size_t at = ReferenceFind(line, search, from, case_sensitive);
        if (at == std::string::npos) break;
        out += line.substr(from, at - from) + replacement;
        from = at + search.size();
        ++ref.replaced;
        ref.hit_lines.push_back(ref.lines);
      }
      line = out + line.substr(from);
    }
    ref.bytes += line + end;
    i = j + end.size();
  }
  ref.bytes += text.substr(i);
  return ref;
}

std::string RandomText(std::mt19937& rng, std::size_t length, const std::vector<std::string>& pieces) {
  std::string out;
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  while (out.size() < length) out += pieces[pick(rng)];
  return out;
}

TEST(FileRewriterPropertyTest, MatchesThePlainReference) {
  using namespace std::string_literals;
  std::mt19937 rng(20240613);
  const std::vector<std::string> file_pieces = {"a", "b", "A", "x", "ab", "ba", "\r", "\n", "\r\n",
                                                "\0"s, "\x1a", "aab", "B", " ", "\r\r\n"};
  // Long lines: rarely a line end, so lines outgrow the 32 KiB buffer.
  const std::vector<std::string> long_pieces = {"abxab", "xxxxxxxxxx", "A b", "\0"s, "aB"};
  const std::vector<std::string> search_pieces = {"a", "b", "A", "x", "\0"s, " "};
  const std::vector<std::string> replace_pieces = {"a", "b", "x", "\r", "\0"s, ""};

  ScratchDir dir;
  const std::string path = dir / "f.txt";
  for (int iteration = 0; iteration < 400; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    std::string text;
    std::uniform_int_distribution<int> kind(0, 19);
    int k = kind(rng);
    if (k == 0) {
      text = RandomText(rng, 40000 + rng() % 40000, long_pieces) + "\r\n" +
             RandomText(rng, 20, file_pieces) + RandomText(rng, 35000, long_pieces);
    } else if (k < 4) {
      text = RandomText(rng, rng() % 3000, file_pieces);
    } else {
      text = RandomText(rng, rng() % 60, file_pieces);
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string pair_text;
    for (int p = 0, count = 1 + static_cast<int>(rng() % 3); p < count; ++p) {
      std::string search = RandomText(rng, 1 + rng() % 3, search_pieces);
      std::string replacement = RandomText(rng, rng() % 4, replace_pieces);
      pairs.emplace_back(search, replacement);
      pair_text += search + "\n" + replacement + "\n";
    }
    const bool case_sensitive = rng() % 2 == 0;
    const Reference expected = ReferenceRewrite(text, pairs, case_sensitive);

    WriteBytes(path, text);
    RunState state;
    ScriptedWindow window;
    window.SetPairs(pair_text);
    window.case_sensitive = case_sensitive;
    PairList pair_list(window);
    LineRewriter lines(state, window, pair_list);
    ChoppyEnv env(Env::Default());
    env.piece = (rng() % 2 == 0) ? 1 + rng() % 40 : 1 << 20;
    FileRewriter files(state, window, env, lines);
    // Confirmation (answered Yes) shows each hit's line number; long lines
    // with thousands of hits would make it slow.
    const bool confirm = text.size() < 5000;
    state.ConfirmEach = confirm;
    std::vector<std::int32_t> hit_lines;
    window.on_confirm = [&] {
      hit_lines.push_back(window.confirm_calls.back().line_number);
      window.confirm_calls.clear();
    };
    files.ProcessFile(path);
    files.Finish();

    // One tick per line: every 101st pumps a message, beside the pump at
    // the start of the file.
    ASSERT_EQ((window.messages_pumped - 1) * 101 + state.TickCounter, expected.lines);
    if (confirm) {
      ASSERT_EQ(hit_lines, expected.hit_lines);
    }

    ASSERT_EQ(ReadBytes(path), expected.replaced > 0 ? expected.bytes : text);
    ASSERT_EQ(state.ReplacedInFile, expected.replaced);
    ASSERT_EQ(state.FoundInFile, expected.replaced);
    ASSERT_FALSE(Exists(dir / kTemp));
  }
}

// Lines without a candidate go by in bulk; these texts put candidates and
// occurrences on the 32 KiB buffer's edges, in lines longer than the buffer,
// behind every kind of line end and around a Ctrl-Z, with few pairs (vector
// blocks) and many (the byte table), and search texts longer than the
// filter's reach.
TEST(FileRewriterPropertyTest, PassingOverLinesMatchesThePlainReference) {
  std::mt19937 rng(20261217);
  // Filler holds none of the search texts' bytes but 'c' and 'a', so that
  // near misses ("ca", "c a") are common.
  const std::string filler = "bdefghijklmnopqrsuvw ;,.-0123456789ca";
  const std::vector<std::string> ends = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
  const std::vector<std::string> words = {"cat", "CAT", "Cat", "zoo", "cyx", "t", "caT",
                                          "Xylophone-and-more-than-thirty-two-bytes",
                                          "xylophone-and-more-than-thirty-two-bytes"};
  ScratchDir dir;
  const std::string path = dir / "f.txt";
  for (int iteration = 0; iteration < 60; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    // Pairs: few, or more than the vector blocks take (the table then).
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string pair_text;
    const int pair_count = iteration % 4 == 3 ? 10 : 1 + static_cast<int>(rng() % 3);
    for (int p = 0; p < pair_count; ++p) {
      std::string search = p < 3 ? words[rng() % words.size()] : "w" + std::to_string(p) + "q";
      std::string replacement = std::string("R") + std::to_string(p);
      pairs.emplace_back(search, replacement);
      pair_text += search + "\n" + replacement + "\n";
    }
    // About 100 KB of lines, mostly short, now and then one longer than the
    // buffer; words planted at random and right across the first buffer
    // edges.
    std::string text;
    const std::size_t size = 70000 + rng() % 60000;
    while (text.size() < size) {
      std::size_t length = rng() % 20 == 0 ? 33000 + rng() % 40000 : rng() % 120;
      std::string line(length, ' ');
      for (char& c : line) c = filler[rng() % filler.size()];
      if (length > 0 && rng() % 8 == 0) {
        const std::string& w = words[rng() % words.size()];
        line.replace(rng() % length, 0, w);
      }
      text += line + ends[rng() % ends.size()];
    }
    for (std::size_t edge = 32768; edge + 64 < text.size(); edge += 32768) {
      const std::string& w = words[rng() % words.size()];
      text.replace(edge - rng() % (w.size() + 1), w.size(), w);
    }
    if (rng() % 4 == 0) text[rng() % text.size()] = '\x1a';
    if (rng() % 3 == 0) text.resize(text.size() - 1 - rng() % 3);  // a last line without its end

    const bool case_sensitive = rng() % 2 == 0;
    const Reference expected = ReferenceRewrite(text, pairs, case_sensitive);
    WriteBytes(path, text);
    RunState state;
    ScriptedWindow window;
    window.SetPairs(pair_text);
    window.case_sensitive = case_sensitive;
    PairList pair_list(window);
    LineRewriter lines(state, window, pair_list);
    ChoppyEnv env(Env::Default());
    env.piece = (rng() % 2 == 0) ? 1 + rng() % 5000 : 1 << 20;
    FileRewriter files(state, window, env, lines);
    // Every hit confirmed (Yes): its line number shows lines were counted.
    state.ConfirmEach = expected.replaced < 200;
    std::vector<std::int32_t> hit_lines;
    window.on_confirm = [&] {
      hit_lines.push_back(window.confirm_calls.back().line_number);
      window.confirm_calls.clear();
    };
    files.ProcessFile(path);
    files.Finish();

    ASSERT_EQ((window.messages_pumped - 1) * 101 + state.TickCounter, expected.lines);
    if (state.ConfirmEach) {
      ASSERT_EQ(hit_lines, expected.hit_lines);
    }
    ASSERT_EQ(ReadBytes(path), expected.replaced > 0 ? expected.bytes : text);
    ASSERT_EQ(state.ReplacedInFile, expected.replaced);
    ASSERT_EQ(state.FoundInFile, expected.replaced);
  }
}

// The options and the pairs are read afresh after every message let
// through: a change made at the pump after line 101 applies from line 102,
// however many lines were passed over together.
struct ChangeCase {
  const char* name;
  bool case_sensitive;
  std::string pairs;
  std::function<void(ScriptedWindow&)> change;
  std::string first_101;  // what lines 1 to 101 become
  std::string later;      // what the lines from 102 on become
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangeDuringFileTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeDuringFileTest, AppliesFromTheNextLine) {
  const ChangeCase& c = GetParam();
  Rig rig;
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "a Cat\n";
  const std::string path = rig.Put("f.txt", text);
  rig.window.SetPairs(c.pairs);
  rig.window.case_sensitive = c.case_sensitive;
  int pumps = 0;
  // The first message goes through at the file's start, the second after line 101.
  rig.window.on_message = [&] {
    if (++pumps == 2) c.change(rig.window);
  };
  rig.Process(path);
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += (i < 101 ? c.first_101 : c.later) + "\n";
  EXPECT_EQ(ReadBytes(path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangeDuringFileTest,
    ::testing::Values(
        ChangeCase{"CaseIgnoredFromThen", true, "cat\ndog", [](ScriptedWindow& w) { w.case_sensitive = false; },
                   "a Cat", "a dog"},
        ChangeCase{"CaseSensitiveFromThen", false, "cat\ndog", [](ScriptedWindow& w) { w.case_sensitive = true; },
                   "a dog", "a Cat"},
        ChangeCase{"NewPairsFromThen", false, "zebra\nx", [](ScriptedWindow& w) { w.SetPairs("cat\ndog"); },
                   "a Cat", "a dog"},
        ChangeCase{"WholeWordFromThen", false, "at\nX", [](ScriptedWindow& w) { w.whole_word = true; },
                   "a CX", "a Cat"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kav
