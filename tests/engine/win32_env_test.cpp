// The Win32 Env on the file system as Windows has it: attributes the
// file system reports (the read-only bit of a processed file is cleared in
// the walker's tests), the temporary name refused to a second holder, and paths in Windows' forms.
#include "platform/win32_windows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/run/file_rewriter.h"
#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "platform/env.h"
#include "platform/win32_path.h"
#include "scratch_dir.h"
#include "scripted_window.h"
#include "temp_tree.h"

namespace kav {
namespace {

using testing::ReadBytes;
using testing::TempTree;

// ASSERT macros need a function returning void, so a failed open is recorded here with the path
// and the helper still returns whatever pointer it has.
std::shared_ptr<Directory> Open(const std::string& path) {
  std::shared_ptr<Directory> dir;
  EXPECT_EQ(Env::Default()->OpenDirectory(path, &dir), kIoOk) << path;
  return dir;
}

// The attribute word the listing gives for `name`, or ~0u if not listed.
std::uint32_t Listed(Directory& dir, const std::string& name) {
  std::unique_ptr<Listing> listing;
  // "*.*" is meant to match every name, so the loop below can pick out the wanted entry by exact
  // comparison.
  EXPECT_EQ(Env::Default()->OpenListing(dir, "*.*", kAttrSpecial, &listing), kIoOk);
  DirEntry entry;
  // The null check matters because a failed EXPECT above does not leave the function.
  while (listing && listing->Next(&entry)) {
    if (entry.name == name) return entry.attributes;
  }
  // With all bits set, this value keeps all four bits after the caller's mask. No case in the
  // table expects that, so an unlisted file cannot pass for one with attribute 0.
  return ~0u;
}

// One round trip: `set` goes in through the Windows API directly, `expected` must come back
// through the Env's listing. The two use different constants, so the translation between them is
// what gets tested.
struct AttributeCase {
  const char* name;
  DWORD set;               // given with SetFileAttributesW
  std::uint32_t expected;  // of the bits read-only, hidden, system, directory
};

class Win32AttributeTest : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(Win32AttributeTest, ListingReportsTheFileSystemsBits) {
  TempTree tree;
  const std::string path = tree.Write("f.txt", "x");
  ASSERT_TRUE(::SetFileAttributesW(WideFromUtf8(path).c_str(), GetParam().set));
  auto dir = Open(tree.Root());
  // The bits are taken before the next line resets the file to normal. The reset comes ahead of
  // the check because Windows does not delete a file whose read-only bit is set, and the tree's
  // file should not be left in that state.
  const std::uint32_t bits = Listed(*dir, "f.txt");
  ::SetFileAttributesW(WideFromUtf8(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  // The mask drops bits outside the test, such as the archive bit Windows puts on new files.
  // System and directory stay in it although no case sets them, so a plain file wrongly reported
  // as either would fail.
  EXPECT_EQ(bits & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory), GetParam().expected);
}

// The last argument turns `name` into the end of the test's name, as in
// Bits/Win32AttributeTest.ListingReportsTheFileSystemsBits/ReadOnly. Names must therefore be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Bits, Win32AttributeTest,
    ::testing::Values(AttributeCase{"Normal", FILE_ATTRIBUTE_NORMAL, 0},
                      AttributeCase{"ReadOnly", FILE_ATTRIBUTE_READONLY, kAttrReadOnly},
                      AttributeCase{"Hidden", FILE_ATTRIBUTE_HIDDEN, kAttrHidden},
                      AttributeCase{"HiddenReadOnly", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY,
                                    kAttrHidden | kAttrReadOnly}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Win32EnvTest, TemporaryNameHeldIsRefusedToASecondHolderAndNotMixed) {
  TempTree tree;
  auto dir = Open(tree.Root());
  std::unique_ptr<WritableFile> first;
  ASSERT_EQ(Env::Default()->CreateTemporary(*dir, "_KAVTMP_.$$$", &first), kIoOk);
  ASSERT_EQ(first->Write("first", 5), kIoOk);

  // Another process would get the same: the file is shared for reading only.
  const std::wstring wide = WideFromUtf8(tree.Path("_KAVTMP_.$$$"));
  // This open shares everything on its own side and would not create the file, so a refusal comes
  // from what the first holder allows.
  HANDLE other = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  // The exact code tells a name held by someone else from a missing file or a lack of rights.
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Windows deletes an open file only if its holders share deletion, so the name cannot be taken
  // away from under the writer either.
  EXPECT_FALSE(::DeleteFileW(wide.c_str()));

  std::unique_ptr<WritableFile> second;
  // A sharing violation has its own code, kIoInUse, which lets a caller tell a busy name from a
  // failed disk or directory.
  EXPECT_EQ(Env::Default()->CreateTemporary(*dir, "_KAVTMP_.$$$", &second), kIoInUse);
  EXPECT_EQ(second, nullptr);

  // The rename happens while the file is still open, and Close follows. Reading "first" afterwards
  // shows that the refused attempts did not truncate or alter the contents.
  ASSERT_EQ(first->RenameOver("out.txt"), kIoOk);
  ASSERT_EQ(first->Close(), kIoOk);
  EXPECT_EQ(tree.Read("out.txt"), "first");
  // Released, the name is free again.
  ASSERT_EQ(Env::Default()->CreateTemporary(*dir, "_KAVTMP_.$$$", &second), kIoOk);
  ASSERT_EQ(second->Remove(), kIoOk);
  // Existence is checked after Close because Windows may keep a deleted file's name until its last
  // handle is closed.
  ASSERT_EQ(second->Close(), kIoOk);
  EXPECT_FALSE(testing::Exists(tree.Path("_KAVTMP_.$$$")));
}

TEST(Win32EnvTest, LeftoverTemporaryFileReadOnlyIsReplaced) {
  TempTree tree;
  tree.Write("_KAVTMP_.$$$", "old");
  // Windows refuses to open a read-only file for writing and to delete it, so a plain create over
  // this leftover would fail with access denied.
  tree.Chmod("_KAVTMP_.$$$", 0444);
  auto dir = Open(tree.Root());
  std::unique_ptr<WritableFile> file;
  // Nobody has the leftover open, which is why this succeeds where the held name in the test above
  // gives kIoInUse.
  ASSERT_EQ(Env::Default()->CreateTemporary(*dir, "_KAVTMP_.$$$", &file), kIoOk);
  ASSERT_EQ(file->Write("new", 3), kIoOk);
  ASSERT_EQ(file->RenameOver("a.txt"), kIoOk);
  ASSERT_EQ(file->Close(), kIoOk);
  EXPECT_EQ(tree.Read("a.txt"), "new");
}

struct PathCase {
  const char* name;
  const char* path;   // "%" stands for the tree's root
  const char* split;  // SplitPath of it
};

class Win32PathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(Win32PathTest, SplitPathCutsAfterEitherSeparator) {
  // The cut falls after the last separator of either kind and leaves the others as written:
  // "C:\docs/sub\a.txt" gives "C:\docs/sub\". With no separator the result is empty.
  EXPECT_EQ(SplitPath(GetParam().path), GetParam().split);
}

// DriveRoot must keep its backslash, since "C:" without one means the drive's current directory to
// Windows.
INSTANTIATE_TEST_SUITE_P(
    Paths, Win32PathTest,
    ::testing::Values(PathCase{"Backslash", "C:\\docs\\a.txt", "C:\\docs\\"},
                      PathCase{"Slash", "C:/docs/a.txt", "C:/docs/"},
                      PathCase{"Mixed", "C:\\docs/sub\\a.txt", "C:\\docs/sub\\"},
                      PathCase{"DriveRoot", "C:\\a.txt", "C:\\"},
                      PathCase{"Unc", "\\\\server\\share\\a.txt", "\\\\server\\share\\"},
                      PathCase{"BareName", "a.txt", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Win32EnvTest, AbsolutePathsInWindowsForms) {
  EXPECT_TRUE(IsAbsolutePath("C:\\docs"));
  EXPECT_TRUE(IsAbsolutePath("C:/docs"));
  // A leading separator without a drive counts as absolute, although Windows resolves it on the
  // current drive.
  EXPECT_TRUE(IsAbsolutePath("\\docs"));
  EXPECT_TRUE(IsAbsolutePath("\\\\server\\share"));
  EXPECT_FALSE(IsAbsolutePath("docs\\a"));
  // A drive letter without a separator is relative to that drive's current directory, so the colon
  // alone must not be enough.
  EXPECT_FALSE(IsAbsolutePath("C:docs"));
}

TEST(Win32EnvTest, WalkWithBackslashesBuildsBackslashPaths) {
  TempTree tree;
  tree.Write("sub/a.txt", "cat");
  RunState state;
  testing::ScriptedWindow window;
  RunControl control(state, window, *Env::Default());
  // The trailing backslash must not be doubled when names are joined to it; the exact path
  // expected below would show that.
  window.directory = tree.Root() + "\\";
  window.wildcard = "*.txt";
  window.recurse = true;
  // First line searched, second line its replacement, so "cat" in the file becomes "dog".
  window.SetPairs("cat\ndog");
  control.StartButtonClick();
  std::vector<std::string> handled;
  // The window logs label changes in order. Keeping just the file name label leaves the list of
  // files handled, which must hold the one match.
  for (const auto& [label, text] : window.label_log) {
    if (label == RunLabel::LFileName) handled.push_back(text);
  }
  EXPECT_EQ(handled, (std::vector<std::string>{tree.Root() + "\\sub\\a.txt"}));
  EXPECT_EQ(tree.Read("sub/a.txt"), "dog");
}

TEST(Win32EnvTest, DriveLetterRootOpensTheRootAndNotTheDrivesCurrentDirectory) {
  std::string cwd;
  ASSERT_EQ(Env::Default()->GetCurrentDirectory(&cwd), kIoOk);
  const std::string drive = cwd.substr(0, 2);  // "C:"
  // Stops the test early if the current directory has no drive letter, as with a network path.
  ASSERT_EQ(drive[1], ':');
  std::shared_ptr<Directory> bare, root;
  ASSERT_EQ(Env::Default()->OpenDirectory(drive, &bare), kIoOk);
  ASSERT_EQ(Env::Default()->OpenDirectory(drive + "\\", &root), kIoOk);
  // Comparing Ids asks whether both opened the same directory, whatever text was used to reach it.
  EXPECT_EQ(bare->Id(), root->Id());
  std::shared_ptr<Directory> current;
  ASSERT_EQ(Env::Default()->OpenDirectory(cwd, &current), kIoOk);
  // "C:\" is three characters long. If the tests run from the drive's root, both Ids are rightly
  // equal and the inequality below would fail.
  if (cwd.size() > 3) {
    EXPECT_NE(bare->Id(), current->Id());
  }
}

TEST(Win32EnvTest, NonAsciiNamesRoundTrip) {
  TempTree tree;
  // "Ünïcødé текст 日本.txt" in UTF-8.
  const std::string name = "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 \xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82 "
                           "\xE6\x97\xA5\xE6\x9C\xAC.txt";
  auto dir = Open(tree.Root());
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(Env::Default()->CreateTemporary(*dir, "_KAVTMP_.$$$", &file), kIoOk);
  ASSERT_EQ(file->Write("cat", 3), kIoOk);
  ASSERT_EQ(file->RenameOver(name), kIoOk);
  ASSERT_EQ(file->Close(), kIoOk);
  // Listed compares bytes, so the name must come back from UTF-16 in exactly the form it was
  // given.
  EXPECT_NE(Listed(*dir, name), ~0u);
  std::unique_ptr<ReadableFile> in;
  ASSERT_EQ(Env::Default()->OpenForRead(*dir, name, &in), kIoOk);
  char buffer[8];
  std::size_t got = 0;
  ASSERT_EQ(in->Read(buffer, sizeof buffer, &got), kIoOk);
  // The buffer is larger than the file and has no terminator, so the string is built from the
  // count read.
  EXPECT_EQ(std::string(buffer, got), "cat");
}

TEST(Win32EnvTest, WindowsErrorsAreTheTablesCodes) {
  EXPECT_EQ(IoCodeFromWin32Error(ERROR_FILE_NOT_FOUND), kIoFileNotFound);
  EXPECT_EQ(IoCodeFromWin32Error(ERROR_PATH_NOT_FOUND), kIoInvalidName);
  EXPECT_EQ(IoCodeFromWin32Error(ERROR_TOO_MANY_OPEN_FILES), kIoTooManyOpenFiles);
  EXPECT_EQ(IoCodeFromWin32Error(ERROR_ACCESS_DENIED), kIoAccessDenied);
  EXPECT_EQ(IoCodeFromWin32Error(ERROR_SHARING_VIOLATION), kIoInUse);
  EXPECT_EQ(IoCodeFromWin32Error(ERROR_DISK_FULL), kIoDiskFull);
  EXPECT_EQ(IoCodeFromWin32Error(ERROR_HANDLE_DISK_FULL), kIoDiskFull);
  // A caller that asks for the code after a failure must not be told all is well just because
  // Windows left no error set.
  EXPECT_NE(IoCodeFromWin32Error(ERROR_SUCCESS), kIoOk);
}

}  // namespace
}  // namespace kav
