// The POSIX Env and the fault-injecting Env, on real files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "scratch_dir.h"

namespace kav {
namespace {

using testing::CountOpenDescriptors;
using testing::Exists;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

// Checks path joining, the mapping of errno values to the program's own codes, and file operations
// on real files in a scratch directory. The first group calls plain functions; the second drives
// the default Env and looks at the disk by separate means, so a call that reports success without
// doing its work is caught. The last group puts a fault-injecting Env over real files, plans
// failures by kind and call number, and checks both the code returned and what is left behind.
// Calls return kIoOk or a code, and the literal numbers expected here, such as 2, 3, 5 and 101,
// are those of the errno table.
struct ErrnoCase {
  int err;
  int code;
  const char* message;
};

class IoCodeTest : public ::testing::TestWithParam<ErrnoCase> {};

// The directory part keeps its slash, so directory and name put together again give the path. A
// colon does not cut: "c:docs/x:y" splits after the slash only, and a path without a slash has an
// empty directory part.
TEST(PathTest, SplitPathCutsAfterTheLastSlash) {
  EXPECT_EQ(SplitPath("/home/u/docs/a.txt"), "/home/u/docs/");
  EXPECT_EQ(SplitPath("/a.txt"), "/");
  EXPECT_EQ(SplitPath("a.txt"), "");
  EXPECT_EQ(SplitPath("c:docs/x:y"), "c:docs/");
  EXPECT_EQ(SplitPath("dir/"), "dir/");
  EXPECT_EQ(SplitPath(""), "");
}

// A slash is added unless the directory already ends in one. An empty directory therefore gives
// "/a", a path from the root, where AbsolutePath with an empty base leaves "a" relative.
TEST(PathTest, JoinPathPutsOneSeparatorBetween) {
  EXPECT_EQ(JoinPath("/home/u", "a.txt"), "/home/u/a.txt");
  EXPECT_EQ(JoinPath("/home/u/", "a.txt"), "/home/u/a.txt");
  EXPECT_EQ(JoinPath("/", "a"), "/a");
  EXPECT_EQ(JoinPath("", "a"), "/a");
}

TEST(PathTest, AbsolutePathTiesAPathToTheBase) {
#ifdef _WIN32
  EXPECT_EQ(AbsolutePath("C:\\cur", "a\\b"), "C:\\cur\\a\\b");
  // A path that starts with a backslash but names no drive takes only the root of the base: the
  // drive "C:", or server and share together for a network path. The base's own directories are
  // dropped.
  EXPECT_EQ(AbsolutePath("C:\\cur", "\\x"), "C:\\x");
  EXPECT_EQ(AbsolutePath("\\\\srv\\share\\d", "\\x"), "\\\\srv\\share\\x");
  EXPECT_EQ(AbsolutePath("C:\\cur", "D:\\y"), "D:\\y");
#else
  EXPECT_EQ(AbsolutePath("/cur", "a/b"), "/cur/a/b");
  EXPECT_EQ(AbsolutePath("/cur/", "a"), "/cur/a");
  EXPECT_EQ(AbsolutePath("/cur", "/x"), "/x");
#endif
  // Without a base nothing is made up.
  EXPECT_EQ(AbsolutePath("", "a"), "a");
}

TEST_P(IoCodeTest, MapsErrnoToTheCodeAndTextTheUserSees) {
  const ErrnoCase& c = GetParam();
  EXPECT_EQ(IoCodeFromErrno(c.err), c.code);
  // The text is made from the mapped code and not from errno, so two errno values with one code
  // cannot differ in what the user reads.
  EXPECT_STREQ(EInOutError(IoCodeFromErrno(c.err)).what(), c.message);
}

// Errno values with a common meaning share a code, as ENOSPC and EDQUOT both give 101. EBUSY and
// EISDIR keep their Linux numbers, and a code without a text of its own shows as "I/O error" and
// its number, with the sign of -5 dropped. An errno of 0 still gives a failure code, so a failed
// call that set no errno cannot pass for success.
INSTANTIATE_TEST_SUITE_P(
    Table, IoCodeTest,
    ::testing::Values(ErrnoCase{ENOENT, 2, "File not found"},
                      ErrnoCase{ENOTDIR, 3, "Invalid filename"},
                      ErrnoCase{ENAMETOOLONG, 3, "Invalid filename"},
                      ErrnoCase{ELOOP, 3, "Invalid filename"},
                      ErrnoCase{EMFILE, 4, "Too many open files"},
                      ErrnoCase{ENFILE, 4, "Too many open files"},
                      ErrnoCase{EACCES, 5, "File access denied"},
                      ErrnoCase{EPERM, 5, "File access denied"},
                      ErrnoCase{EROFS, 5, "File access denied"},
                      ErrnoCase{ETXTBSY, 5, "File access denied"},
                      ErrnoCase{ENOSPC, 101, "Disk full"},
                      ErrnoCase{EDQUOT, 101, "Disk full"},
                      ErrnoCase{EBUSY, 16, "I/O error 16"},
                      ErrnoCase{EISDIR, 21, "I/O error 21"},
                      // EIO's number is the code of "File access denied";
                      // a device error must not read as a permission problem.
                      ErrnoCase{EIO, -5, "I/O error 5"},
                      ErrnoCase{0, -5, "I/O error 5"}));

// The Env is the one default object of the process, while gtest builds a new fixture, and with it
// a new scratch directory, for each test.
class PosixEnvTest : public ::testing::Test {
 protected:
  Env& env = *Env::Default();
  ScratchDir dir;

  // ASSERT works only in functions that return void, so a failed open is recorded with EXPECT and
  // the caller still gets the pointer.
  std::shared_ptr<Directory> Open(const std::string& path) {
    std::shared_ptr<Directory> opened;
    EXPECT_EQ(env.OpenDirectory(path, &opened), kIoOk);
    return opened;
  }

  // A read of zero bytes marks the end. The 16 bytes of the test below need at least three reads
  // of up to 7 bytes and then the empty one. Since got is set to 0 on each pass, a failed read
  // that leaves it alone also ends the loop.
  std::string ReadAll(ReadableFile& file) {
    std::string out;
    char buffer[7];  // small on purpose: several reads
    for (;;) {
      std::size_t got = 0;
      EXPECT_EQ(file.Read(buffer, sizeof buffer, &got), kIoOk);
      if (got == 0) return out;
      out.append(buffer, got);
    }
  }
};

TEST_F(PosixEnvTest, ReadsARegularFileWholeAndAtOffsets) {
  std::string path = dir / "a.txt";
  // The length is given because the text holds a NUL. The literal has 15 characters, and 16 takes
  // in its closing NUL as well, so the file is 16 bytes long.
  WriteBytes(path, std::string("line\r\nwith\0nul\x1a", 16));
  std::unique_ptr<ReadableFile> file;
  ASSERT_EQ(env.OpenForRead(path, &file), kIoOk);
  char buffer[4];
  std::size_t got = 0;
  // Offset 6 is the first byte after "line\r\n". Offset 16, used next, is the size of the file:
  // reading there is a success with no bytes, not an error.
  ASSERT_EQ(file->ReadAt(6, buffer, sizeof buffer, &got), kIoOk);
  EXPECT_EQ(std::string(buffer, got), "with");
  ASSERT_EQ(file->ReadAt(16, buffer, sizeof buffer, &got), kIoOk);
  EXPECT_EQ(got, 0u);
  // ReadAt leaves the reading position where it was.
  EXPECT_EQ(ReadAll(*file), std::string("line\r\nwith\0nul\x1a", 16));
  EXPECT_EQ(file->Close(), kIoOk);
}

TEST_F(PosixEnvTest, OpenForReadRefusesWhatIsNotARegularFile) {
  WriteBytes(dir / "target", "secret");
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  // Refusing may come after a descriptor was opened, as the kind of file can be asked of the open
  // file. The count taken here shows at the end that no refused open kept one.
  const int before = CountOpenDescriptors();
  std::unique_ptr<ReadableFile> file;
  EXPECT_EQ(env.OpenForRead(dir / "link", &file), 5);
  // A directory named by its path is told as such, so its reason can be
  // quoted ("Is a directory").
  EXPECT_EQ(env.OpenForRead(dir / "sub", &file), IoCodeFromErrno(EISDIR));
  // A FIFO with no writer would block an ordinary open for ever.
  EXPECT_EQ(env.OpenForRead(dir / "fifo", &file), 5);
  EXPECT_EQ(env.OpenForRead(dir / "missing", &file), 2);
  // A regular file used as a directory gives ENOTDIR, hence 3, unlike the plain missing name
  // before it, which gives 2.
  EXPECT_EQ(env.OpenForRead(dir / "target/x", &file), 3);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(CountOpenDescriptors(), before);
}

TEST_F(PosixEnvTest, CreateTemporaryReplacesALeftoverWithoutFollowingIt) {
  WriteBytes(dir / "target", "keep me");
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  WriteBytes(dir / "old", "old text");
  // Without write permission an ordinary user could not reopen this leftover for writing, so
  // success in the loop needs the old file to be removed and a new one made.
  ASSERT_EQ(::chmod((dir / "old").c_str(), 0444), 0);
  std::shared_ptr<Directory> d = Open(dir.path());

  for (const char* name : {"link", "dangling", "old", "new"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<WritableFile> file;
    ASSERT_EQ(env.CreateTemporary(*d, name, &file), kIoOk);
    ASSERT_EQ(file->Write("fresh", 5), kIoOk);
    ASSERT_EQ(file->Close(), kIoOk);
    EXPECT_EQ(ReadBytes(dir / name), "fresh");
    // The mode is that of a new private file; nothing of the leftover's 0444 is carried over.
    EXPECT_EQ(testing::IdentityOf(dir / name).mode, 0600u);
  }
  EXPECT_EQ(ReadBytes(dir / "target"), "keep me");
  // Creating through the dangling link would have made this file, so its absence shows the link
  // itself was replaced.
  EXPECT_FALSE(Exists(dir / "nowhere"));
}

// The name of a temporary file is held while the file is open: another
// creator (another run, in this or any process) is told it is in use and
// can neither remove nor reuse it; once released, it is a leftover that the
// next creator replaces.
TEST_F(PosixEnvTest, TemporaryNameIsHeldUntilClosed) {
  std::shared_ptr<Directory> d = Open(dir.path());
  std::unique_ptr<WritableFile> first;
  ASSERT_EQ(env.CreateTemporary(*d, "tmp", &first), kIoOk);
  ASSERT_EQ(first->Write("first", 5), kIoOk);

  std::unique_ptr<WritableFile> second;
  EXPECT_EQ(env.CreateTemporary(*d, "tmp", &second), kIoInUse);
  EXPECT_EQ(second, nullptr);
  // The refused creator must not have truncated the file either, which a check for its mere
  // existence would miss.
  EXPECT_EQ(ReadBytes(dir / "tmp"), "first");
  // The holder still renames its own text.
  WriteBytes(dir / "f", "old");
  ASSERT_EQ(first->RenameOver("f"), kIoOk);
  ASSERT_EQ(first->Close(), kIoOk);
  EXPECT_EQ(ReadBytes(dir / "f"), "first");

  // A leftover whose holder is gone is replaced.
  WriteBytes(dir / "tmp", "leftover");
  ASSERT_EQ(env.CreateTemporary(*d, "tmp", &second), kIoOk);
  EXPECT_EQ(ReadBytes(dir / "tmp"), "");
  // Remove comes before Close, while the name is still held; after Close another run could own the
  // name, and its file would be the one removed.
  ASSERT_EQ(second->Remove(), kIoOk);
  ASSERT_EQ(second->Close(), kIoOk);
  EXPECT_FALSE(Exists(dir / "tmp"));
}

// A nameless temporary file leaves no trace until it is renamed; then it
// takes the held name (a leftover or link there replaced, another run's
// waited for) and at once the target's.
TEST_F(PosixEnvTest, NamelessTemporaryIsNamedOnlyForItsRename) {
  std::shared_ptr<Directory> d = Open(dir.path());
  std::unique_ptr<WritableFile> file;
  const IoCode made = env.CreateNamelessTemporary(*d, "tmp", &file);
  // Support depends on the system and file system, so kIoUnsupported skips the test, while any
  // other failure fails it below.
  if (made == kIoUnsupported) GTEST_SKIP() << "no nameless files here; commits take named ones";
  ASSERT_EQ(made, kIoOk);
  ASSERT_EQ(file->Write("new", 3), kIoOk);
  WriteBytes(dir / "target", "old");
  WriteBytes(dir / "kept", "keep me");
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      found.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a literal list.
    std::sort(found.begin(), found.end());
    return found;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"kept", "target"}));

  // Another run holds the name: the rename waits until it lets go, and
  // replaces what it left.
  std::unique_ptr<WritableFile> other;
  // This succeeds although the nameless file was made for the same name: that file lays no claim
  // to "tmp" before its rename.
  ASSERT_EQ(env.CreateTemporary(*d, "tmp", &other), kIoOk);
  // RenameOver blocks until the other holder closes, and this thread does the closing, so the
  // rename has to run on a second one.
  std::thread rename([&] { EXPECT_EQ(file->RenameOver("target"), kIoOk); });
  // The pause gives the thread time to reach its wait. If it is slower than that, the target is
  // still "old" and the check below holds anyway, so the timing cannot make a correct wait fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ReadBytes(dir / "target"), "old");
  // Closed without Remove or rename, the other file stays behind as "tmp", which is the leftover
  // the waiting rename then has to replace.
  ASSERT_EQ(other->Close(), kIoOk);
  // The thread uses file, so it must have ended before file is closed here.
  rename.join();
  ASSERT_EQ(file->Close(), kIoOk);
  EXPECT_EQ(ReadBytes(dir / "target"), "new");
  EXPECT_EQ(names(), (std::vector<std::string>{"kept", "target"}));

  // A link at the name is replaced, not followed; a file never renamed
  // leaves nothing.
  ASSERT_EQ(::symlink((dir / "kept").c_str(), (dir / "tmp").c_str()), 0);
  ASSERT_EQ(env.CreateNamelessTemporary(*d, "tmp", &file), kIoOk);
  ASSERT_EQ(file->Write("newer", 5), kIoOk);
  ASSERT_EQ(file->RenameOver("target"), kIoOk);
  ASSERT_EQ(file->Close(), kIoOk);
  ASSERT_EQ(env.CreateNamelessTemporary(*d, "tmp", &file), kIoOk);
  ASSERT_EQ(file->Write("lost", 4), kIoOk);
  ASSERT_EQ(file->Remove(), kIoOk);
  ASSERT_EQ(file->Close(), kIoOk);
  EXPECT_EQ(ReadBytes(dir / "target"), "newer");
  EXPECT_EQ(ReadBytes(dir / "kept"), "keep me");
  EXPECT_EQ(names(), (std::vector<std::string>{"kept", "target"}));
}

TEST_F(PosixEnvTest, TemporaryFileKeepsDataModeOwnerAndAttributes) {
  std::shared_ptr<Directory> d = Open(dir.path());
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(env.CreateTemporary(*d, "w", &file), kIoOk);
  std::string big(100000, 'x');  // more than one write call may take
  ASSERT_EQ(file->Write(big.data(), big.size()), kIoOk);
  // Giving the file to the user and group it runs under needs no privilege, so this must succeed
  // for an ordinary user too.
  ASSERT_EQ(file->SetOwner(::geteuid(), ::getegid()), kIoOk);
  ASSERT_EQ(file->SetMode(0755), kIoOk);
  // The result is kept because it decides what can be read back: the attribute is looked for below
  // only if it was stored. Reading attributes has to succeed in either case.
  const IoCode set = file->SetAttributes({{"user.kav.test", "value"}});
  if (set != kIoOk) {
    EXPECT_EQ(set, IoCodeFromErrno(EOPNOTSUPP)) << "only a file system without them may refuse";
  }
  ASSERT_EQ(file->Sync(), kIoOk);
  ASSERT_EQ(file->Close(), kIoOk);
  EXPECT_EQ(ReadBytes(dir / "w"), big);
  EXPECT_EQ(testing::IdentityOf(dir / "w").mode, 0755u);

  std::unique_ptr<ReadableFile> in;
  ASSERT_EQ(env.OpenForRead(*d, "w", &in), kIoOk);
  EXPECT_EQ(in->Info().size, big.size());
  EXPECT_EQ(in->Info().kind, FileKind::kRegular);
  ExtendedAttributes read;
  ASSERT_EQ(in->ReadAttributes(&read), kIoOk);
  if (set == kIoOk) {
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, "user.kav.test");
    EXPECT_EQ(read[0].value, "value");
  }
}

TEST_F(PosixEnvTest, GivingAFileAwayIsRefusedUnlessPrivileged) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may give files away";
  std::shared_ptr<Directory> d = Open(dir.path());
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(env.CreateTemporary(*d, "w", &file), kIoOk);
  // An ordinary user gets EPERM here, which the table maps to 5.
  EXPECT_EQ(file->SetOwner(0, 0), 5);
}

TEST_F(PosixEnvTest, StatTellsKindsAndVersions) {
  WriteBytes(dir / "to", "new");
  ASSERT_EQ(::symlink((dir / "to").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
  std::shared_ptr<Directory> d = Open(dir.path());
  FileInfo info;
  ASSERT_EQ(env.Stat(*d, "link", &info), kIoOk);
  EXPECT_EQ(info.kind, FileKind::kSymlink);
  // Set outright, so that the mode checked below does not depend on the umask.
  ASSERT_EQ(::chmod((dir / "to").c_str(), 0640), 0);
  ASSERT_EQ(env.Stat(*d, "to", &info), kIoOk);
  EXPECT_EQ(info.kind, FileKind::kRegular);
  EXPECT_EQ(info.mode, 0640u);
  EXPECT_EQ(info.size, 3u);
  EXPECT_EQ(info.owner, ::geteuid());
  ASSERT_EQ(env.Stat(*d, "sub", &info), kIoOk);
  EXPECT_EQ(info.kind, FileKind::kDirectory);
  EXPECT_EQ(env.Stat(*d, "missing", &info), 2);

  // A write changes the version; so does a new file in the old one's place.
  FileInfo before;
  ASSERT_EQ(env.Stat(*d, "to", &before), kIoOk);
  EXPECT_TRUE(SameVersion(before, before));
  WriteBytes(dir / "to", "NEW");
  // "NEW" is as long as "new", so the size cannot tell the versions apart, and a quick write may
  // fall in the same clock tick. The modification time is therefore set to one second after the
  // epoch; UTIME_OMIT leaves the access time alone.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "to").c_str(), times, 0), 0);
  ASSERT_EQ(env.Stat(*d, "to", &info), kIoOk);
  EXPECT_FALSE(SameVersion(before, info));
}

TEST_F(PosixEnvTest, SetAttributesTogglesReadOnlyOnlyAndNeverFollowsALink) {
  WriteBytes(dir / "f", "x");
  ASSERT_EQ(::chmod((dir / "f").c_str(), 0664), 0);
  std::shared_ptr<Directory> d = Open(dir.path());
  // Read-only takes away the write bits of owner, group and others: 0664 becomes 0444. The archive
  // flag has no effect on the mode.
  ASSERT_EQ(env.SetAttributes(*d, "f", kAttrReadOnly | kAttrArchive), kIoOk);
  EXPECT_EQ(testing::IdentityOf(dir / "f").mode, 0444u);
  // Without the read-only flag only the owner's write bit returns, so 0444 becomes 0644 and the
  // group's earlier right to write is not restored.
  ASSERT_EQ(env.SetAttributes(*d, "f", kAttrArchive), kIoOk);
  EXPECT_EQ(testing::IdentityOf(dir / "f").mode, 0644u);

  // Made read-only again so that following the link would show: clearing the flag through it would
  // turn 0444 into 0644.
  ASSERT_EQ(::chmod((dir / "f").c_str(), 0444), 0);
  ASSERT_EQ(::symlink((dir / "f").c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(env.SetAttributes(*d, "link", 0), 5);
  EXPECT_EQ(testing::IdentityOf(dir / "f").mode, 0444u);
  EXPECT_EQ(env.SetAttributes(*d, "missing", 0), 2);
}

// Entered through its parent's handle, a directory is the one that was
// listed or none: a link in its place is not followed, another directory
// in its place is refused.
TEST_F(PosixEnvTest, SubdirectoryOpensOnlyTheDirectoryThatWasListed) {
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "other").c_str(), 0700), 0);
  std::shared_ptr<Directory> d = Open(dir.path());
  FileInfo sub;
  ASSERT_EQ(env.Stat(*d, "sub", &sub), kIoOk);
  std::shared_ptr<Directory> opened;
  // The id from Stat says which directory was listed; the open compares against it, so the name
  // alone is not enough.
  ASSERT_EQ(env.OpenSubdirectory(*d, "sub", sub.id, &opened), kIoOk);
  EXPECT_EQ(opened->Id(), sub.id);
  EXPECT_EQ(opened->Path(), dir / "sub");

  ASSERT_EQ(::rename((dir / "sub").c_str(), (dir / "moved").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "other").c_str(), (dir / "sub").c_str()), 0);
  EXPECT_EQ(env.OpenSubdirectory(*d, "sub", sub.id, &opened), 3);
  ASSERT_EQ(::unlink((dir / "sub").c_str()), 0);
  ASSERT_EQ(::rename((dir / "other").c_str(), (dir / "sub").c_str()), 0);
  EXPECT_EQ(env.OpenSubdirectory(*d, "sub", sub.id, &opened), kIoChanged);
  // The pointer still held the directory from the first, successful open, so null here shows that
  // a refused open clears it.
  EXPECT_EQ(opened, nullptr);
}

TEST_F(PosixEnvTest, CurrentDirectoryAndDirectorySync) {
  std::string start;
  ASSERT_EQ(env.GetCurrentDirectory(&start), kIoOk);
  ASSERT_EQ(env.SetCurrentDirectory(dir.path()), kIoOk);
  std::string now;
  ASSERT_EQ(env.GetCurrentDirectory(&now), kIoOk);
  // The scratch path may itself run through links, while the current directory is reported with
  // links resolved, so the two are compared in resolved form.
  char* real = ::realpath(dir.path().c_str(), nullptr);
  EXPECT_EQ(now, real);
  ::free(real);
  EXPECT_EQ(env.SyncDirectory(*Open(dir.path() + "/")), kIoOk);
  std::shared_ptr<Directory> missing;
  EXPECT_EQ(env.OpenDirectory(dir / "missing", &missing), 2);
  EXPECT_EQ(env.SetCurrentDirectory(dir / "missing"), 2);
  // The current directory belongs to the whole process, so it is put back for the tests that run
  // after this one.
  ASSERT_EQ(env.SetCurrentDirectory(start), kIoOk);
}

class FaultEnvTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  FaultInjectingEnv env;
  // Members are initialized in the order they are declared, and OpenDir uses dir, so d must stay
  // below it.
  std::shared_ptr<Directory> d = OpenDir();

  std::shared_ptr<Directory> OpenDir() {
    std::shared_ptr<Directory> opened;
    // Opened through the default Env, so the fixture's own open neither counts as a call of the
    // faulty Env nor meets a planned fault.
    EXPECT_EQ(Env::Default()->OpenDirectory(dir.path(), &opened), kIoOk);
    return opened;
  }

  // One whole commit: create "tmp", write, rename over the name, close. The first failure is the
  // one returned, and a failed Close counts only if the steps before it went well. Close is
  // reached on every path once the file exists, as the name "tmp" is held until then and the next
  // Write needs it.
  IoCode Write(const std::string& name) {
    std::unique_ptr<WritableFile> file;
    if (IoCode code = env.CreateTemporary(*d, "tmp", &file)) return code;
    IoCode code = file->Write("abc", 3);
    if (code == kIoOk) code = file->RenameOver(name);
    if (code != kIoOk) (void)file->Remove();  // the write's failure is the one returned
    IoCode closed = file->Close();
    return code != kIoOk ? code : closed;
  }
};

TEST_F(FaultEnvTest, TransientFaultFailsOnlyTheNthCall) {
  env.FailNth(FaultOp::kCreate, 2, ENOSPC, FaultMode::kTransient);
  EXPECT_EQ(Write("a"), kIoOk);
  EXPECT_EQ(Write("b"), 101);
  EXPECT_EQ(Write("c"), kIoOk);
  EXPECT_EQ(env.Calls(FaultOp::kCreate), 3);
  EXPECT_EQ(env.Faults(FaultOp::kCreate), 1);
  // A failed call counts as a call, so there are three creates, but "b" stopped at its create and
  // never reached a write.
  EXPECT_EQ(env.Calls(FaultOp::kWrite), 2);
  EXPECT_FALSE(Exists(dir / "b"));
  EXPECT_EQ(ReadBytes(dir / "c"), "abc");
}

TEST_F(FaultEnvTest, PersistentFaultFailsFromTheNthCallOn) {
  env.FailNth(FaultOp::kWrite, 2, EIO, FaultMode::kPersistent);
  EXPECT_EQ(Write("a"), kIoOk);
  EXPECT_EQ(Write("b"), -5);
  EXPECT_EQ(Write("c"), -5);
  EXPECT_EQ(env.Faults(FaultOp::kWrite), 2);
  // The total equals the write faults alone: the Remove and Close that follow a failed write went
  // through.
  EXPECT_EQ(env.TotalFaults(), 2);
  // Clearing drops the planned fault and resetting sets the counters to zero, so the write of "d"
  // is counted as the first.
  env.ClearFaults();
  env.ResetCounts();
  EXPECT_EQ(Write("d"), kIoOk);
  EXPECT_EQ(env.Calls(FaultOp::kWrite), 1);
  EXPECT_EQ(env.TotalFaults(), 0);
  EXPECT_FALSE(Exists(dir / "tmp"));
}

TEST_F(FaultEnvTest, FailedCloseStillReleasesTheFile) {
  WriteBytes(dir / "r", "data");
  const int before = CountOpenDescriptors();
  // Persistent from the first call, so the fault meets both closes below, the reader's and the
  // writer's.
  env.FailNth(FaultOp::kClose, 1, EIO, FaultMode::kPersistent);
  std::unique_ptr<ReadableFile> in;
  ASSERT_EQ(env.OpenForRead(*d, "r", &in), kIoOk);
  std::unique_ptr<WritableFile> out;
  ASSERT_EQ(env.CreateTemporary(*d, "w", &out), kIoOk);
  EXPECT_EQ(CountOpenDescriptors(), before + 2);
  EXPECT_EQ(in->Close(), -5);
  EXPECT_EQ(out->Close(), -5);
  EXPECT_EQ(CountOpenDescriptors(), before);
  EXPECT_EQ(env.Faults(FaultOp::kClose), 2);
}

TEST_F(FaultEnvTest, EveryKindOfCallCanFail) {
  WriteBytes(dir / "r", "data");
  // The first call of each kind is to fail with EACCES, so one call of a kind is enough to see
  // code 5.
  for (int i = 0; i < kFaultOpCount; ++i) env.FailNth(static_cast<FaultOp>(i), 1, EACCES);
  std::unique_ptr<ReadableFile> in;
  EXPECT_EQ(env.OpenForRead(*d, "r", &in), 5);
  EXPECT_EQ(in, nullptr);
  std::unique_ptr<WritableFile> out;
  EXPECT_EQ(env.CreateTemporary(*d, "w", &out), 5);
  // The fault comes in place of the real call, not after it, so the disk is unchanged: no "w"
  // here, and "r" keeps its text and its write bit below.
  EXPECT_FALSE(Exists(dir / "w"));
  FileInfo info;
  EXPECT_EQ(env.Stat(*d, "r", &info), 5);
  EXPECT_EQ(env.SyncDirectory(*d), 5);
  std::unique_ptr<Listing> listing;
  EXPECT_EQ(env.OpenListing(*d, "*.*", 0, &listing), 5);
  EXPECT_EQ(env.SetAttributes(*d, "r", kAttrReadOnly), 5);
  std::shared_ptr<Directory> sub;
  EXPECT_EQ(env.OpenDirectory(dir.path(), &sub), 5);
  std::string cwd;
  EXPECT_EQ(env.GetCurrentDirectory(&cwd), 5);
  EXPECT_EQ(env.SetCurrentDirectory(dir.path()), 5);
  EXPECT_EQ(ReadBytes(dir / "r"), "data");
  EXPECT_EQ(testing::IdentityOf(dir / "r").mode & 0200, 0200u);

  // The file operations, on files opened before the faults were planned.
  env.ClearFaults();
  ASSERT_EQ(env.OpenForRead(*d, "r", &in), kIoOk);
  ASSERT_EQ(env.CreateTemporary(*d, "w", &out), kIoOk);
  // FailNth counts from the last reset. Without this the open and create just made would stay in
  // the counts, and a first call of those kinds would already be past.
  env.ResetCounts();
  for (int i = 0; i < kFaultOpCount; ++i) env.FailNth(static_cast<FaultOp>(i), 1, EACCES);
  char buffer[4];
  // Starts at a value the call cannot leave by chance, so the 0 below shows that a failed Read
  // sets the count itself.
  std::size_t got = 9;
  EXPECT_EQ(in->Read(buffer, 4, &got), 5);
  EXPECT_EQ(got, 0u);
  ExtendedAttributes attributes;
  EXPECT_EQ(in->ReadAttributes(&attributes), 5);
  EXPECT_EQ(out->Write("x", 1), 5);
  EXPECT_EQ(out->Sync(), 5);
  EXPECT_EQ(out->SetMode(0644), 5);
  EXPECT_EQ(out->SetOwner(0, 0), 5);
  EXPECT_EQ(out->RenameOver("r"), 5);
  EXPECT_EQ(out->Remove(), 5);
  EXPECT_EQ(ReadBytes(dir / "r"), "data");
  EXPECT_EQ(env.Faults(FaultOp::kRead), 1);
  EXPECT_EQ(env.Faults(FaultOp::kSetOwner), 1);
}

}  // namespace
}  // namespace kav
