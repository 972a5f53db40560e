// Name patterns and the POSIX directory listing: what is admitted and with
// which attribute word.
#include "platform/posix_listing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/env.h"
#include "temp_tree.h"

namespace kav {
namespace {

using testing::OpenDescriptors;
using testing::TempTree;

struct MatchCase {
  // Becomes the last part of the test's name through the lambda that closes the table, so it must
  // be unique there and hold only letters, digits and underscores, as GoogleTest requires.
  const char* name;
  std::string file;
  std::string pattern;
  bool matches;
};

class MatchesPatternTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchesPatternTest, Matches) {
  // The file name goes first, the pattern second: swapped, "*.txt" would be taken as a plain name
  // and its star would match nothing but itself.
  EXPECT_EQ(MatchesPattern(GetParam().file, GetParam().pattern), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchesPatternTest,
    ::testing::Values(
        MatchCase{"Literal", "a.txt", "a.txt", true},
        MatchCase{"CaseInsensitive", "Read.Me", "rEAD.mE", true},
        MatchCase{"LiteralDiffers", "a.txt", "a.txb", false},
        MatchCase{"StarSuffix", "notes.TXT", "*.txt", true},
        MatchCase{"StarNeedsTheRest", "notes.txt.bak", "*.txt", false},
        MatchCase{"StarEmptyRun", ".txt", "*.txt", true},
        MatchCase{"StarDotStarWithoutDot", "README", "*.*", true},
        MatchCase{"StarDotStarDotsOnly", "..", "*.*", true},
        MatchCase{"OtherDotPatternNeedsDot", "README", "*.?*", false},
        MatchCase{"StarAlone", "anything at all", "*", true},
        MatchCase{"QuestionOne", "a1.c", "a?.c", true},
        MatchCase{"QuestionNotZero", "a.c", "a?.c", false},
        MatchCase{"QuestionNotTwo", "a12.c", "a?.c", false},
        MatchCase{"QuestionIsOneUtf8Character", "\xc3\xa9.txt", "?.txt", true},
        MatchCase{"UmlautNotFolded", "\xc3\xa9.txt", "\xc3\x89.txt", false},
        MatchCase{"SlashInPattern", "a.txt", "*/a.txt", false},
        MatchCase{"SlashAlone", "a", "/", false},
        MatchCase{"EmptyPattern", "a", "", false},
        MatchCase{"ManyStars", "abcabcabcx", "*a*b*c*x", true},
        MatchCase{"BacktrackAcrossRepeats", "aaab", "*aab", true},
        // Would take ages with naive backtracking over 6 stars.
        MatchCase{"StarThenQuestionOverUtf8", "\xc3\xa9x", "*?x", true},
        MatchCase{"TwoQuestionsNotOneUtf8Character", "\xc3\xa9", "??", false},
        MatchCase{"BracketIsLiteral", "[a]", "[a]", true},
        MatchCase{"BracketIsNoClass", "a", "[a]", false},
        MatchCase{"StarFoldsCaseToo", "XYZa", "*A", true},
        MatchCase{"StarsAroundFolded", "aBcAbC", "*b*C", true},
        MatchCase{"NoExponentialBacktracking", std::string(4000, 'a'), "*a*a*a*a*a*a*b", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every admitted entry of a listing, by name.
std::map<std::string, std::uint32_t> List(const std::string& directory, const std::string& pattern,
                                          std::uint32_t requested) {
  std::unique_ptr<Listing> listing;
  // EXPECT and not ASSERT, since ASSERT returns without a value and this function must return a
  // map.
  EXPECT_EQ(OpenPosixListing(directory, pattern, requested, &listing), kIoOk);
  std::map<std::string, std::uint32_t> entries;
  // After a failed open there is nothing to iterate; the empty map then fails the caller's
  // comparison too, instead of a null pointer being followed.
  if (!listing) return entries;
  // Refilled by each Next, so emplace copies the name out before the following call. Its second is
  // false for a name already in the map, which makes an entry listed twice fail the test rather
  // than vanish.
  DirEntry entry;
  while (listing->Next(&entry)) EXPECT_TRUE(entries.emplace(entry.name, entry.attributes).second);
  return entries;
}

// GoogleTest builds a new fixture for each test, so every one starts from a fresh tree. Names and
// kinds are crossed on purpose: a directory, a link and a pipe also end in .txt, so a pattern
// alone can't tell them from plain files.
class PosixListingTest : public ::testing::Test {
 protected:
  PosixListingTest() {
    tree_.Write("plain.txt", "x");
    tree_.Write("locked.txt", "x");
    tree_.Chmod("locked.txt", 0444);
    tree_.Write(".hidden.txt", "x");
    tree_.MakeDir("dir.txt");
    tree_.MakeDir(".git");
    // The target is relative and resolved from the link's own directory, so the link does lead to
    // a plain file; the tests still expect the attributes of the link and not those of plain.txt.
    EXPECT_EQ(symlink("plain.txt", tree_.Path("link.txt").c_str()), 0);
    EXPECT_EQ(mkfifo(tree_.Path("fifo.txt").c_str(), 0644), 0);
  }
  TempTree tree_;
};

TEST_F(PosixListingTest, AttributesOfEveryKind) {
  // With this request even hidden and system entries come through. Whole maps are compared, so an
  // entry too many fails as surely as one missing.
  const auto all = List(tree_.Root(), "*.*", kAttrSpecial);
  const std::map<std::string, std::uint32_t> expected = {
      {".", kAttrDirectory},
      {"..", kAttrDirectory},
      {"plain.txt", kAttrArchive},
      {"locked.txt", kAttrArchive | kAttrReadOnly},
      {".hidden.txt", kAttrArchive | kAttrHidden},
      {"dir.txt", kAttrDirectory},
      {".git", kAttrDirectory | kAttrHidden},
      // The link's own mode bits are all set: never read-only.
      {"link.txt", kAttrSystem},
      {"fifo.txt", kAttrSystem},
  };
  EXPECT_EQ(all, expected);
}

TEST_F(PosixListingTest, FileListingAdmitsOnlyPlainFiles) {
  // Six names end in .txt and fit the upper-case pattern. The hidden file, the directory, the link
  // and the pipe drop out because the request has none of their attributes.
  const auto files = List(tree_.Root(), "*.TXT", kAttrReadOnly | kAttrArchive);
  EXPECT_EQ(files, (std::map<std::string, std::uint32_t>{{"plain.txt", kAttrArchive},
                                                         {"locked.txt", kAttrArchive | kAttrReadOnly}}));
}

TEST_F(PosixListingTest, DirectoryListingAddsDirectoriesButNoHiddenOrSystemEntries) {
  // The closing slash must make no difference. Only directories are requested, yet the archive and
  // read-only files come too: those two bits never keep an entry out. The hidden bit does, so .git
  // is missing although it is a directory.
  const auto entries = List(tree_.Root() + "/", "*.*", kAttrDirectory);
  EXPECT_EQ(entries, (std::map<std::string, std::uint32_t>{{".", kAttrDirectory},
                                                           {"..", kAttrDirectory},
                                                           {"dir.txt", kAttrDirectory},
                                                           {"plain.txt", kAttrArchive},
                                                           {"locked.txt", kAttrArchive | kAttrReadOnly}}));
}

TEST(PosixListing, EmptyDirectoryTextIsTheRoot) {
  const auto root = List("", "*.*", kAttrDirectory);
  EXPECT_EQ(root, List("/", "*.*", kAttrDirectory));
  // Two empty listings would also be equal, so a name usual in a POSIX root has to be there.
  EXPECT_TRUE(root.count("tmp") || root.count("usr"));
}

TEST(PosixListing, WhatCannotBeListedFailsWithItsCode) {
  TempTree tree;
  tree.Write("file", "x");
  std::unique_ptr<Listing> listing;
  // A missing path and a path that is a plain file give different codes, 2 and 3, and neither call
  // may leave a listing behind.
  EXPECT_EQ(OpenPosixListing(tree.Path("missing"), "*.*", 0, &listing), 2);
  EXPECT_EQ(OpenPosixListing(tree.Path("file"), "*.*", 0, &listing), 3);
  EXPECT_EQ(listing, nullptr);
}

TEST(PosixListing, ReleasedWhenDestroyed) {
  TempTree tree;
  // Counted once the tree exists, so that whatever it holds open is in both counts and only the
  // listing can change the number.
  const int before = OpenDescriptors();
  {
    std::unique_ptr<Listing> listing;
    ASSERT_EQ(OpenPosixListing(tree.Root(), "*.*", 0, &listing), kIoOk);
    // An open listing holds exactly one descriptor; the end of the inner block destroys it, and
    // the count must fall back.
    EXPECT_EQ(OpenDescriptors(), before + 1);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace kav
