// kav-cli -E: each case's file, rewritten by the program, must read as
// Python's re makes it, line by line, with the iteration sd and rg use (an
// empty match right where the last one ended is passed over). Python gets
// the same bytes and the same patterns, with its own replacement syntax.
#include <cstdio>
#include <fstream>
#include <map>

#include <random>

#include "regex/regex_pairs.h"
#include "engine/text/prefilter.h"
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
    // U+017F folds to 's' as U+212A does to 'k', in a class as under -i.
    {"LongSInAClass", "", {{"[s\u017F]un", "moon", "moon"}}, "the \u017Fun\nsun\n"},
    {"LongSCaseInsensitive", "i", {{"sun", "moon", "moon"}, {"sk", "<$0>", R"(<\g<0>>)"}},
     "the \u017Fun\nS\u212A\n"},
    // Patterns that can match on a word boundary alone hold no text a line
    // must have.
    {"WordEdgeOrText", "", {{R"(\b|abc)", "|", "|"}}, "1x\n"},
    {"WordEdgeThenOptional", "", {{R"(\b(?:ab)?)", "<$0>", R"(<\g<0>>)"}}, "1x ab\n"},
    {"InsideAWordOrText", "", {{R"(\Bab|cd)", "X", "X"}}, "xab\n"},
    {"InsideAWordThenText", "", {{R"((?:\B|x)ab)", "X", "X"}}, "yab\n"},
    // A refused match moves the search on past the word it starts inside.
    {"WholeWordRunsRefused", "w", {{"a+", "X", "X"}}, "aaaab aa baaa a aaa\n"},
    {"WholeWordAfterLetters", "w", {{"[a-z]+", "W", "W"}}, "\u00E9ab ab\u00E9 \u00F1x_ ab 1cd cd\n"},
    {"WholeWordGroupsAndEnds", "w", {{"(a)(b*)", "$2$1", R"(\g<2>\g<1>)"}}, "ab abb abbc cab b ab\n"},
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

#ifdef KAV_CLI_ON_WINE
// Under Wine the reference is the host's Python, started as a Unix program
// (which Wine runs, but cmd.exe does not find) and given Unix paths.
std::string HostPath(const std::string& path) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unix_name) return path;
  char* name = unix_name(kav::WideFromUtf8(path).c_str());
  if (!name) return path;
  std::string result = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return result;
}

// What `python3 SCRIPT ARGS` prints; false when it cannot be run or fails.
// A Unix program started by Wine hands back neither its exit nor its
// output, so the output goes to a file, renamed into place when it is done.
bool RunPython(const std::vector<std::string>& args, std::string* out) {
  const std::string program = "Z:\\usr\\bin\\python3";
  const TempTree scratch;
  const std::string done = scratch.Path("out");
  const char* wrapper =
      "import os, runpy, sys\n"
      "out = sys.argv.pop()\n"
      "sys.argv = sys.argv[1:]\n"
      "with open(out + '.part', 'w') as sys.stdout: runpy.run_path(sys.argv[0], run_name='__main__')\n"
      "os.rename(out + '.part', out)\n";
  std::wstring command = QuotedArgument(program) + L" -c " + QuotedArgument(wrapper);
  for (const std::string& a : args) command += L' ' + QuotedArgument(a);
  command += L' ' + QuotedArgument(HostPath(done));
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(kav::WideFromUtf8(program).c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &start, &info)) {
    return false;
  }
  if (info.hProcess) ::CloseHandle(info.hProcess);
  if (info.hThread) ::CloseHandle(info.hThread);
  for (int waited = 0; !fs::exists(done); ++waited) {
    if (waited == 600) return false;  // a minute
    ::Sleep(100);
  }
  *out = scratch.Read("out");
  return true;
}
#else
std::string HostPath(const std::string& path) { return path; }

bool RunPython(const std::vector<std::string>& args, std::string* out) {
  std::string command = "python3";
  for (const std::string& a : args) command += " " + a;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out->append(buffer, n);
  return pclose(pipe) == 0;
}
#endif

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
    std::string out;
    if (!RunPython({HostPath(scratch.Path("reference.py")), HostPath(scratch.Path("cases"))}, &out)) return result;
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

// The results of patterns that keep a search reading the rest of the line
// at every match; the times are in bench/regex.sh.
struct HostileCase {
  const char* name;
  const char* flags;
  std::string pattern;
  std::string line;
  std::string expected;
};

class RegexHostileLines : public ::testing::TestWithParam<HostileCase> {};

TEST_P(RegexHostileLines, GiveWhatShortLinesDo) {
  const HostileCase& c = GetParam();
  TempTree tree;
  tree.Write("a.txt", c.line + "\n");
  Args args = {"-E", "--no-undo"};
  if (*c.flags) args.push_back(std::string("-") + c.flags);
  args.insert(args.end(), {tree.Dir(), "--", c.pattern, "<$0>"});

  Outcome o = RunCli(args);

  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_TRUE(tree.Read("a.txt") == c.expected + "\n");
}

std::string Times(const std::string& text, std::size_t count) {
  std::string all;
  for (std::size_t k = 0; k < count; ++k) all += text;
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegexHostileLines,
    ::testing::Values(
        HostileCase{"OptionalTailNeverThere", "", "a(.*Z)?", std::string(3000, 'a'), Times("<a>", 3000)},
        HostileCase{"OptionalTailAtTheEnd", "", "a(.*Z)?", std::string(3000, 'a') + "Z",
                    "<" + std::string(3000, 'a') + "Z>"},
        HostileCase{"WholeWordRunRefused", "w", "a+", std::string(200000, 'a') + "b",
                    std::string(200000, 'a') + "b"},
        HostileCase{"WholeWordRunTaken", "w", "a+", "b " + std::string(200000, 'a'),
                    "b <" + std::string(200000, 'a') + ">"},
        HostileCase{"AlternativeNeverThere", "", "(a|b)*c|b", Times("ab", 1500), Times("a<b>", 1500)}),
    [](const auto& info) { return std::string(info.param.name); });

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

// A long pattern is cut to its first 80 characters wherever it is named.
TEST(RegexBadLong, PatternCutInTheMessage) {
#ifdef _WIN32
  // A Windows command line holds at most 32,767 characters.
  const std::string pattern = "(" + std::string(20000, 'a');
#else
  const std::string pattern = "(" + std::string(100000, 'a');
#endif

  Outcome o = RunCli({"-E", "no-such-directory-here", "--", pattern, "b"});

  EXPECT_EQ(o.exit_code, 2);
  const std::string shown = "(" + std::string(79, 'a') + "\xE2\x80\xA6";
  EXPECT_EQ(o.err.rfind("kav-cli: the pattern '" + shown + "' of pair 1 is not a valid regular expression: missing ): (", 0),
            0u)
      << o.err.substr(0, 400);
  EXPECT_LT(o.err.size(), 400u);
}

// The filter that passes over lines before the matcher sees them: any line
// in which a pattern matches is one it lets through, for random patterns
// and lines (a fixed seed), with and without regard to case.
TEST(RegexFilter, PassesEveryLineThatMatches) {
  const char* const pieces[] = {"a", "b", "s", "k", "S", "K", "x", " ", "-", "1", "\u017F", "\u212A", "\u00E9",
                                "[s\u017F]", "[a-c]", "[^a]", ".", "\\b", "\\B", "^", "$", "(?i)", "*", "+", "?",
                                "|", "(", ")", "(?:ab)?", "\\w", "\\d", "{2}", "sun", "abc", "kelvin"};
  const char* const letters[] = {"a", "b", "s", "k", "S", "K", "x", " ", "-", "1", "\u017F", "\u212A", "\u00E9",
                                 "u", "n", "c", "e", "l", "v", "i"};
  std::mt19937 random(20261218);
  auto pick = [&](const auto& from, std::size_t most) {
    std::string text;
    const std::size_t n = random() % (most + 1);
    for (std::size_t k = 0; k < n; ++k) text += from[random() % std::size(from)];
    return text;
  };
  int checked = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::vector<std::string> lines = {pick(pieces, 5), "x", pick(pieces, 4), "y"};
    const bool case_sensitive = round % 2 == 0;
    std::string error;
    const std::unique_ptr<RegexPairs> pairs = RegexPairs::Compile(lines, case_sensitive, &error);
    if (!pairs) continue;
    bool texts_case_sensitive = true;
    const std::vector<std::string> texts = pairs->RequiredTexts(&texts_case_sensitive);
    Prefilter filter;
    if (texts.empty()) {
      filter.BuildEvery();
    } else {
      filter.Build(texts, texts_case_sensitive);
    }
    for (int k = 0; k < 20; ++k) {
      const std::string line = pick(letters, 12);
      const bool passed = filter.Next(line.data(), 0, line.size()) < line.size() || texts.empty();
      std::vector<std::string_view> groups;
      for (std::size_t j = 0; j < pairs->PairCount(); ++j) {
        if (!pairs->Find(j, line, 0, &groups)) continue;
        ++checked;
        EXPECT_TRUE(passed) << "pattern '" << lines[2 * j] << "' (" << (case_sensitive ? "" : "-i ") << ") matches '"
                            << line << "' which the filter passes over";
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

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

#ifndef _WIN32
  // On Windows the questions are asked on the console, which these tests
  // do not drive.
  Outcome confirm = run({"-E", "-Q", "-g", "*.txt"}, "y\nn\n");
  EXPECT_EQ(confirm.LastLine(), "Done: found 2, replaced 1 in 1 file") << confirm.err;
  EXPECT_EQ(tree.Read("a.txt"), "v2.1 v3.4\n");
  EXPECT_NE(confirm.err.find(":1\n- v1.2 v3.4\n+ v2.1 v3.4\nReplace?"), std::string::npos) << confirm.err;
  EXPECT_NE(confirm.err.find(":1\n- v2.1 v3.4\n+ v2.1 v4.3\nReplace?"), std::string::npos) << confirm.err;
#endif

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
