// kav-cli -E: each case's file, rewritten by the program, must read as
// Python's re makes it, line by line, with the iteration sd and rg use (an
// empty match right where the last one ended is passed over). Python gets
// the same bytes and the same patterns, with its own replacement syntax.
#include <cstdio>
#include <fstream>
#include <map>

#include "tests/cli/cli_process.h"

namespace kav::cli::testing {
namespace {

using Args = std::vector<std::string>;

#ifdef KAV_REGEX

struct RegexPair {
  std::string pattern;
  std::string replacement;  // kav-cli's syntax
  std::string python;       // the same for Python's Match.expand
};

struct RegexCase {
  const char* name;
  const char* flags;  // "i" and/or "w"
  std::vector<RegexPair> pairs;
  std::string input;
};

const RegexCase kCases[] = {
    {"Groups", "", {{R"((\w+)@(\w+)\.com)", "$2 at $1", R"(\g<2> at \g<1>)"}},
     "mail bob@example.com, ann@test.com\r\nnone\n"},
    {"NamedGroups", "", {{R"((?P<key>\w+)=(?P<value>\d+))", "${value}=${key} $key", R"(\g<value>=\g<key> \g<key>)"}},
     "a=1 b=22 c=x\n"},
    {"DollarAndBracedNumber", "", {{R"((\d+) USD)", "$$$1 (${1}0 cents$)", R"x($\g<1> (\g<1>0 cents$))x"}},
     "cost 5 USD\rand 10 USD\n"},
    {"NumberThenLetters", "", {{R"((\d)(\d))", "$2a$1", R"(\g<2>a\g<1>)"}}, "12 345\n"},
    {"WholeMatch", "", {{"b+", "[$0|${0}]", R"([\g<0>|\g<0>])"}}, "abbcb\n"},
    {"EmptyMatches", "", {{"x*", "-", "-"}}, "axxb\n\nc\r\nxx"},
    {"EmptyMatchesAtWordEdges", "", {{R"(\b)", "|", "|"}}, "ab cd, e\n"},
    {"Anchors", "", {{R"(^\s*(#+)\s*)", "$1 ", R"(\g<1> )"}, {";$", "", ""}}, "  ## Title;\n#x;y;\r\n;\n"},
    {"Alternation", "", {{"cat|category|dog", "pet", "pet"}}, "category dog cat\n"},
    {"UnmatchedGroupIsEmpty", "", {{"(a)|b", "[$1]", R"([\g<1>])"}}, "abba\n"},
    {"Classes", "", {{"[0-9a-f]{2,}", "<$0>", R"(<\g<0>>)"}, {R"([^aeiou\s<>]+)", "_", "_"}},
     "deadbeef 0x1f zz\n"},
    {"Repetition", "", {{R"(a{2,3}?b)", "X", "X"}, {"(?:ab)+", "Y", "Y"}}, "aab aaaab ababab\n"},
    {"CaseInsensitive", "i", {{"été|ünïcode", "E", "E"}}, "ÉTÉ Été été ÜNÏCODE\n"},
    {"CaseInsensitiveGroups", "i", {{"(t)(o)", "$2$1", R"(\g<2>\g<1>)"}}, "To tO to\n"},
    {"WholeWord", "w", {{R"(\d+)", "N", "N"}}, "a1 22 x3 44é 5_ 66\n"},
    {"WholeWordUnicode", "w", {{"été", "summer", "summer"}}, "été étés ét été_ (été)\n"},
    {"Utf8Characters", "", {{"(.)é", "${1}E", R"(\g<1>E)"}}, "ñé aé\n"},
    {"EmptyMatchesStepByCharacter", "", {{"x*", ".", "."}}, "ñé€\n"},
    {"InvalidBytes", "", {{"a+", "b", "b"}, {"x*", "-", "-"}}, "\xff" "aa\xfe a\xc3\n\xe2\x82(\n"},
    {"EveryLineEndKept", "", {{"$", ";", ";"}}, "a\r\nb\rc\n\nd"},
    {"RequiredInnerText", "", {{"([a-z]+) (jackdaw)", "$2 $1", R"(\g<2> \g<1>)"}},
     "the jackdaw\nJACKDAW x\nno jackdaws\n"},
    // U+212A folds to 'k': a line holding only it must reach the matcher.
    {"KelvinSignCaseInsensitive", "i", {{"kelvin", "temp", "temp"}}, "\u212Aelvin\nx\n"},
    {"PairsFeedEachOther", "", {{R"((\w+)@(\w+))", "$2#$1", R"(\g<2>#\g<1>)"}, {R"(#(\w+))", ".$1!", R"(.\g<1>!)"}},
     "x@y and a@b\n"},
};

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2) bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
  return bytes;
}

// Python splits the text at its line ends and applies the pairs to each
// line in turn; whole word is Python's own look-around with its \w.
constexpr const char* kReference = R"(
import re, sys
def sub(rx, tpl, line):
    out, pos, copied, last = [], 0, 0, -1
    while pos <= len(line):
        m = rx.search(line, pos)
        if not m: break
        s, e = m.span()
        if s == e and s == last:
            pos = s + 1
            continue
        out += [line[copied:s], m.expand(tpl)]
        copied = last = pos = e
    return ''.join(out) + line[copied:]
for row in open(sys.argv[1]).read().split('\n'):
    if not row: continue
    f = row.split('\t')
    flags, n = f[0], int(f[1])
    pairs = []
    for k in range(n):
        pat = bytes.fromhex(f[2 + 2 * k]).decode()
        if 'w' in flags: pat = r'(?<!\w)(?:' + pat + r')(?!\w)'
        pairs.append((re.compile(pat, re.I if 'i' in flags else 0), bytes.fromhex(f[3 + 2 * k]).decode()))
    parts = re.split(r'(\r\n|\r|\n)', bytes.fromhex(f[-1]).decode('utf-8', 'surrogateescape'))
    # Text after the last line end is a line only when it is not empty.
    lines = len(parts) - 1 if len(parts) > 1 and parts[-1] == '' else len(parts)
    for i in range(0, lines, 2):
        for rx, tpl in pairs: parts[i] = sub(rx, tpl, parts[i])
    print(''.join(parts).encode('utf-8', 'surrogateescape').hex())
)";

// What Python makes of every case, by name; empty when python3 is missing.
const std::map<std::string, std::string>& Expected() {
  static const std::map<std::string, std::string> expected = [] {
    std::map<std::string, std::string> result;
    TempTree scratch;
    std::string rows;
    for (const RegexCase& c : kCases) {
      rows += std::string(c.flags) + (*c.flags ? "" : "-") + "\t" + std::to_string(c.pairs.size());
      for (const RegexPair& p : c.pairs) rows += "\t" + Hex(p.pattern) + "\t" + Hex(p.python);
      rows += "\t" + Hex(c.input) + "\n";
    }
    scratch.Write("cases", rows);
    scratch.Write("reference.py", kReference);
    const std::string command = "python3 " + scratch.Path("reference.py") + " " + scratch.Path("cases");
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (pclose(pipe) != 0) return result;
    std::size_t at = 0;
    for (const RegexCase& c : kCases) {
      const std::size_t end = out.find('\n', at);
      if (end == std::string::npos) return std::map<std::string, std::string>{};
      result[c.name] = Unhex(out.substr(at, end - at));
      at = end + 1;
    }
    return result;
  }();
  return expected;
}

class Regex : public ::testing::TestWithParam<RegexCase> {};

TEST_P(Regex, RewritesAsPythonsReDoes) {
  const RegexCase& c = GetParam();
  const auto& expected = Expected();
  ASSERT_EQ(expected.count(c.name), 1u) << "python3 gave no reference";
  TempTree tree;
  tree.Write("t.txt", c.input);
  Args args = {"-E", "--no-undo"};
  if (std::string(c.flags).find('i') != std::string::npos) args.push_back("-i");
  if (std::string(c.flags).find('w') != std::string::npos) args.push_back("-w");
  args.insert(args.end(), {tree.Path("t.txt"), "--"});
  for (const RegexPair& p : c.pairs) args.insert(args.end(), {p.pattern, p.replacement});

  Outcome o = RunCli(args);

  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(Hex(tree.Read("t.txt")), Hex(expected.at(c.name)))
      << "got:      " << tree.Read("t.txt") << "\nexpected: " << expected.at(c.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, Regex, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Nested repetition anchored at the end takes a backtracking matcher time
// exponential in the line; the result is checked here, its time in bench/.
TEST(RegexHostile, NestedRepetitionOnALongLine) {
  TempTree tree;
  const std::string as(50000, 'a');
  tree.Write("a.txt", as + "\n" + as + "b\n");

  Outcome o = RunCli({"-E", "--no-undo", tree.Dir(), "(a+)+$", "<$1>"});

  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(tree.Read("a.txt"), "<" + as + ">\n" + as + "b\n");
  EXPECT_EQ(o.LastLine(), "Done: found 1, replaced 1 in 1 file");
}

struct BadCase {
  const char* name;
  Args pairs;
  const char* error;
};

class RegexBad : public ::testing::TestWithParam<BadCase> {};

// Said before any file is read: PATH does not even exist.
TEST_P(RegexBad, ExitWithTwoNamingThePair) {
  const BadCase& c = GetParam();
  Args args = {"-E", "no-such-directory-here", "--"};
  args.insert(args.end(), c.pairs.begin(), c.pairs.end());

  Outcome o = RunCli(args);

  EXPECT_EQ(o.exit_code, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err.rfind(std::string("kav-cli: ") + c.error, 0), 0u) << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegexBad,
    ::testing::Values(
        BadCase{"Unbalanced", {"a", "b", "x(y", "z"},
                "the pattern 'x(y' of pair 2 is not a valid regular expression: missing ): x(y"},
        BadCase{"BadRepetition", {"*a", "b"},
                "the pattern '*a' of pair 1 is not a valid regular expression: no argument for repetition operator: *"},
        BadCase{"NoSuchGroup", {"(a)", "$2"},
                "the replacement '$2' of pair 1 refers to the group '2', which the pattern '(a)' does not have"},
        BadCase{"NoSuchName", {"a", "b", "(?P<x>a)", "${y}"},
                "the replacement '${y}' of pair 2 refers to the group 'y', which the pattern '(?P<x>a)' does not have"}),
    [](const auto& info) { return std::string(info.param.name); });

// The rest of the command line works with -E as with literal texts.
TEST(RegexRun, SimulateDiffJsonConfirmPairsFileAndUndo) {
  TempTree tree;
  const std::map<std::string, std::string> files = {
      {"a.txt", "v1.2 v3.4\n"}, {"b.md", "v5.6\r\n"}, {"c.bin", std::string("v7.8\0\n", 6)}};
  for (const auto& [name, text] : files) tree.Write(name, text);
  const Args pair = {"(\\d)\\.(\\d)", "$2.$1"};
  auto run = [&](Args options, const std::string& input = "") {
    options.push_back(tree.Dir());
    options.insert(options.end(), pair.begin(), pair.end());
    return RunCli(options, input);
  };
  auto unchanged = [&] {
    for (const auto& [name, text] : files) EXPECT_EQ(tree.Read(name), text) << name;
  };

  Outcome count = run({"-E", "-n", "-g", "*.txt"});
  EXPECT_EQ(count.LastLine(), "Done: found 2, would replace 2 in 1 file") << count.err;
  unchanged();

  Outcome diff = run({"-E", "--diff"});
  EXPECT_NE(diff.out.find("-v1.2 v3.4\n+v2.1 v4.3\n"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("-v5.6\r\n+v6.5\r\n"), std::string::npos) << diff.out;
  unchanged();

  Outcome json = run({"-E", "-n", "--json"});
  EXPECT_NE(json.LastLine().find("\"found\":3,\"replaced\":3"), std::string::npos) << json.out;
  EXPECT_NE(json.LastLine().find("\"files_binary\":1"), std::string::npos) << json.out;

  Outcome confirm = run({"-E", "-Q", "-g", "*.txt"}, "y\nn\n");
  EXPECT_EQ(confirm.LastLine(), "Done: found 2, replaced 1 in 1 file") << confirm.err;
  EXPECT_EQ(tree.Read("a.txt"), "v2.1 v3.4\n");
  EXPECT_NE(confirm.err.find(":1\n- v1.2 v3.4\n+ v2.1 v3.4\nReplace?"), std::string::npos) << confirm.err;
  EXPECT_NE(confirm.err.find(":1\n- v2.1 v3.4\n+ v2.1 v4.3\nReplace?"), std::string::npos) << confirm.err;

  tree.Write("a.txt", files.at("a.txt"));
  tree.Write("pairs", "v(\\d)\\.(\\d)\n${1}x$2$$\n");
  Outcome from_file = RunCli({"-E", "-p", tree.Path("pairs"), "-g", "!pairs", tree.Dir()});
  EXPECT_EQ(from_file.LastLine(), "Done: found 3, replaced 3 in 2 files; 1 binary file skipped") << from_file.err;
  EXPECT_EQ(tree.Read("a.txt"), "1x2$ 3x4$\n");
  EXPECT_EQ(tree.Read("b.md"), "5x6$\r\n");

  InFolder here(tree.Root());
  Outcome undo = RunCli({"--undo"});
  EXPECT_EQ(undo.exit_code, 0) << undo.err;
  unchanged();
}

#else

TEST(RegexUnavailable, SaysSoAndExitsWithTwo) {
  TempTree tree;
  tree.Write("a.txt", "a\n");
  Outcome o = RunCli({"-E", tree.Dir(), "a", "b"});
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_EQ(o.err, "kav-cli: regular expressions (-E) are not available in this build\n");
  EXPECT_EQ(tree.Read("a.txt"), "a\n");
}

#endif

}  // namespace
}  // namespace kav::cli::testing
