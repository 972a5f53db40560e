// kav-cli -i compares letters as rg -i does: Unicode's simple case folding,
// counted alike whether the run rewrites or only counts (which reads ahead
// and counts on its own path).
#include <map>

#include "tests/cli/cli_process.h"

namespace kav::cli::testing {
namespace {

using Args = std::vector<std::string>;

const std::map<std::string, std::string> kTree = {
    {"menu.txt", "CAFÉ au lait\r\nCafé crème\rcafe\nCafés\n"},
    {"units.txt", "10 \u212Bngström, 1 Ångström\n"},  // the Ångström sign, then the letter
    {"turkish.txt", "IŞIK ışık işık\n"},
    {"german.txt", "STRASSE STRAẞE\n"},
    {"city.txt", "İstanbul istanbul Istanbul ıstanbul\n"},
};

struct CaseRow {
  const char* name;
  Args options;
  std::string search, replacement;
  std::map<std::string, std::string> changed;  // files that differ from kTree afterwards
  const char* summary;
};

class UnicodeCase : public ::testing::TestWithParam<CaseRow> {};

TEST_P(UnicodeCase, FoldsAsRgDoes) {
  const CaseRow& c = GetParam();
  TempTree tree;
  for (const auto& [name, bytes] : kTree) tree.Write(name, bytes);
  if (c.summary[0] != '\0') {
    const Outcome counted = RunCli({"-n", "-i", tree.Dir(), c.search, "x"});
    EXPECT_EQ(counted.LastLine(), c.summary) << counted.err;
  }
  Args args = c.options;
  args.insert(args.end(), {"-q", tree.Dir(), c.search, c.replacement});

  const Outcome o = RunCli(args);

  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  for (const auto& [name, bytes] : kTree) {
    const auto changed = c.changed.find(name);
    EXPECT_EQ(tree.Read(name), changed == c.changed.end() ? bytes : changed->second) << name;
  }
}

// Where a summary is given, a count-only run (-n -i) gives it first.
INSTANTIATE_TEST_SUITE_P(
    Rows, UnicodeCase,
    ::testing::Values(
        CaseRow{"AccentedCapitals", {"-i"}, "café", "tea",
                {{"menu.txt", "tea au lait\r\ntea crème\rcafe\nteas\n"}},
                "Done: found 3, would replace 3 in 1 file"},
        CaseRow{"CaseSensitiveByDefault", {}, "café", "tea", {}, ""},
        CaseRow{"SignOfAnotherLength", {"-i"}, "ångström", "Å",
                {{"units.txt", "10 Å, 1 Å\n"}}, "Done: found 2, would replace 2 in 1 file"},
        CaseRow{"DotlessIOnlyItself", {"-i"}, "ışık", "light",
                {{"turkish.txt", "IŞIK light işık\n"}},
                "Done: found 1, would replace 1 in 1 file"},
        // The dotted capital I folds only one to many (to i and a dot above):
        // it is found by itself alone, and finds neither i nor I.
        CaseRow{"DottedCapitalIOnlyItself", {"-i"}, "İstanbul", "town",
                {{"city.txt", "town istanbul Istanbul ıstanbul\n"}},
                "Done: found 1, would replace 1 in 1 file"},
        CaseRow{"PlainIWithoutTurkishForms", {"-i"}, "ISTANBUL", "town",
                {{"city.txt", "İstanbul town town ıstanbul\n"}},
                "Done: found 2, would replace 2 in 1 file"},
        CaseRow{"NoOneToManyFolding", {"-i"}, "straße", "road",
                {{"german.txt", "STRASSE road\n"}},
                "Done: found 1, would replace 1 in 1 file"},
        CaseRow{"WholeWordUnicodeLetters", {"-i", "-w"}, "CAFÉ", "tea",
                {{"menu.txt", "tea au lait\r\ntea crème\rcafe\nCafés\n"}}, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kav::cli::testing
