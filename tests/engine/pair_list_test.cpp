#include "engine/run/pair_list.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/text/pairs_file.h"
#include "engine/text/utf8.h"
#include "platform/fault_env.h"
#include "scratch_dir.h"
#include "scripted_window.h"

namespace kav {
namespace {

struct LineCountCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

class PairListLineCount : public ::testing::TestWithParam<LineCountCase> {};

// The editor, the count and the split all follow the one rule.
TEST_P(PairListLineCount, FollowsTheLineCountRule) {
  const LineCountCase& c = GetParam();
  const auto count = static_cast<std::int32_t>(c.lines.size());
  testing::ScriptedWindow window;
  window.SetPairs(c.text);
  PairList pairs(window);
  EXPECT_EQ(pairs.LineCount(), count);
  EXPECT_EQ(pairs.PairCount(), count / 2);
  EXPECT_EQ(PairList::CountLines(c.text), count);
  EXPECT_EQ(PairList::SplitLines(c.text), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PairListLineCount,
    ::testing::Values(LineCountCase{"Nothing", "", {}}, LineCountCase{"OneLine", "a", {"a"}},
                      LineCountCase{"OneLineBreak", "a\n", {"a"}},
                      LineCountCase{"TwoLines", "a\nb", {"a", "b"}},
                      LineCountCase{"TwoLinesBreak", "a\nb\n", {"a", "b"}},
                      LineCountCase{"EmptyReplacement", "a\n\n", {"a", ""}},
                      LineCountCase{"TwoBreaksAtEnd", "a\nb\n\n", {"a", "b", ""}},
                      LineCountCase{"ThreeLines", "a\nb\nc", {"a", "b", "c"}},
                      LineCountCase{"OnlyABreak", "\n", {""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PairList, ReadsLinesOfPairsAndEmptyBeyondTheEnd) {
  testing::ScriptedWindow window;
  window.SetPairs("cat\ndog\n\n\n");
  PairList pairs(window);
  EXPECT_EQ(pairs.PairCount(), 2);  // "cat" / "dog", then an empty pair
  EXPECT_EQ(pairs.SearchTextOf(0), "cat");
  EXPECT_EQ(pairs.ReplacementOf(0), "dog");
  EXPECT_EQ(pairs.SearchTextOf(1), "");
  EXPECT_EQ(pairs.ReplacementOf(7), "");
}

TEST(PairList, ReadsLongLinesWholeAndKeepsBlanks) {
  // Lines longer than 4096 characters are never cut.
  std::string longer(5000, 'x');
  longer.back() = 'y';
  testing::ScriptedWindow window;
  window.SetPairs(" \t" + longer + "\n" + longer + " ");
  PairList pairs(window);
  EXPECT_EQ(pairs.SearchTextOf(0), " \t" + longer);
  EXPECT_EQ(pairs.ReplacementOf(0), longer + " ");
}

TEST(PairList, SeesEveryChangeOfTheEditor) {
  testing::ScriptedWindow window;
  window.SetPairs("a\nb");
  PairList pairs(window);
  EXPECT_EQ(pairs.SearchTextOf(0), "a");
  window.SetPairs("c\nd\ne\nf");
  EXPECT_EQ(pairs.PairCount(), 2);
  EXPECT_EQ(pairs.SearchTextOf(0), "c");
  EXPECT_EQ(pairs.ReplacementOf(1), "f");
}

// A front end that holds the pairs as texts hands them over as they are:
// an empty text anywhere, the last included, is a text.
TEST(PairList, TakesPairsGivenAsTextsAsTheyAre) {
  struct Texts : RunInputs {
    std::vector<std::string> lines;
    const std::string none;
    const std::string& PairText() override { return none; }
    const std::vector<std::string>* PairLines() override { return &lines; }
    std::uint64_t PairTextVersion() override { return 1; }
  };
  using Lines = std::vector<std::string>;
  for (const Lines& lines : {Lines{}, Lines{"a", "b"}, Lines{"a", ""}, Lines{"", ""}, Lines{"a", "b", "c", ""},
                             Lines{"a", "", "", "d"}, Lines{"a\rb", "c"}}) {
    Texts texts;
    texts.lines = lines;
    PairList pairs(texts);
    ASSERT_EQ(pairs.LineCount(), static_cast<std::int32_t>(lines.size()));
    for (std::int32_t j = 0; j < pairs.PairCount(); ++j) {
      EXPECT_EQ(pairs.SearchTextOf(j), lines[2 * j]);
      EXPECT_EQ(pairs.ReplacementOf(j), lines[2 * j + 1]);
    }
  }
}

TEST(PairsFile, ReadAdjustsLineBreaksAndStopsAtNul) {
  EXPECT_EQ(PairsTextFromFile("a\r\nb\rc\nd"), "a\nb\nc\nd");
  EXPECT_EQ(PairsTextFromFile("a\n\rb"), "a\n\nb");  // LF CR is two breaks
  EXPECT_EQ(PairsTextFromFile("a\r\r\nb"), "a\n\nb");
  EXPECT_EQ(PairsTextFromFile(std::string("ab\ncd\0ef\n", 9)), "ab\ncd");
  EXPECT_EQ(PairsTextFromFile("x\x1ay\xff"), "x\x1ay\xff");
}

// A byte order mark at the start is no part of the first text, as an
// ignore file's is no part of its first rule; one further on is text.
TEST(PairsFile, ReadPassesOverAByteOrderMarkAtTheStart) {
  EXPECT_EQ(PairsTextFromFile("\xEF\xBB\xBF" "foo\r\nbar"), "foo\nbar");
  EXPECT_EQ(PairsTextFromFile("\xEF\xBB\xBF\xEF\xBB\xBF" "a"), "\xEF\xBB\xBF" "a");
  EXPECT_EQ(PairsTextFromFile("a\n\xEF\xBB\xBF" "b"), "a\n\xEF\xBB\xBF" "b");
  EXPECT_EQ(PairsTextFromFile("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(WithoutBom("\xEF\xBB\xBF" "*.log"), "*.log");
}

TEST(PairsFile, WriteUsesCrLfAndAddsNothing) {
  EXPECT_EQ(PairsFileFromText("a\nb"), "a\r\nb");
  EXPECT_EQ(PairsFileFromText("a\n\n"), "a\r\n\r\n");
  EXPECT_EQ(PairsFileFromText(""), "");
  // A text that begins with the mark keeps it through a file.
  EXPECT_EQ(PairsFileFromText("\xEF\xBB\xBF" "a"), "\xEF\xBB\xBF\xEF\xBB\xBF" "a");
  for (std::string text : {"a\nb", "a\n\n", "\xe9t\xe9\n\x01", "\xEF\xBB\xBF" "a\nb"}) {
    EXPECT_EQ(PairsTextFromFile(PairsFileFromText(text)), text);
  }
}

struct EncodingCase {
  const char* name;
  std::string file;
  std::string text;  // in the editor, UTF-8
  PairsEncoding encoding;
};

class PairsFileEncoding : public ::testing::TestWithParam<EncodingCase> {};

// The encoding is told from the bytes, and the text goes back to them.
TEST_P(PairsFileEncoding, IsFoundAndKept) {
  const EncodingCase& c = GetParam();
  const PairsText read = DecodePairsFile(c.file);
  EXPECT_EQ(read.text, c.text);
  EXPECT_EQ(read.encoding, c.encoding);
  EXPECT_EQ(EncodePairsFile(read.text, read.encoding), c.file.substr(0, c.file.find('\0')));
}

INSTANTIATE_TEST_SUITE_P(
    Files, PairsFileEncoding,
    ::testing::Values(
        EncodingCase{"Ascii", "cat\r\ndog\r\n", "cat\ndog\n", PairsEncoding::kUtf8},
        EncodingCase{"Utf8", "caf\xC3\xA9\r\n\xF0\x9F\x90\x88\r\n", "caf\xC3\xA9\n\xF0\x9F\x90\x88\n",
                     PairsEncoding::kUtf8},
        EncodingCase{"Utf8Bom", "\xEF\xBB\xBF" "caf\xC3\xA9\r\n", "caf\xC3\xA9\n", PairsEncoding::kUtf8Bom},
        // Behind the mark the bytes are taken as UTF-8, whatever they are.
        EncodingCase{"BomThenInvalid", "\xEF\xBB\xBF" "caf\xE9\r\n", "caf\xE9\n", PairsEncoding::kUtf8Bom},
        EncodingCase{"BomOnly", "\xEF\xBB\xBF", "", PairsEncoding::kUtf8Bom},
        EncodingCase{"TwoBoms", "\xEF\xBB\xBF\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a", PairsEncoding::kUtf8Bom},
#ifndef _WIN32
        EncodingCase{"NulEndsTheText", std::string("caf\xE9\r\n\0\xC3\xA9", 9), "caf\xC3\xA9\n",
                     PairsEncoding::kCodePage},
        // Not UTF-8: Windows-1252, its unused bytes as the C1 controls.
        EncodingCase{"CodePage", "caf\xE9\r\n\x80\x81\x9F\xFF\r\n",
                     "caf\xC3\xA9\n\xE2\x82\xAC\xC2\x81\xC5\xB8\xC3\xBF\n", PairsEncoding::kCodePage},
        EncodingCase{"OverlongIsNotUtf8", "\xC0\xAF", "\xC3\x80\xC2\xAF", PairsEncoding::kCodePage},
        EncodingCase{"SurrogateIsNotUtf8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC",
                     PairsEncoding::kCodePage},
        EncodingCase{"CutSequenceIsNotUtf8", "caf\xC3", "caf\xC3\x83", PairsEncoding::kCodePage},
#endif
        EncodingCase{"Empty", "", "", PairsEncoding::kUtf8}),
    [](const auto& info) { return std::string(info.param.name); });

// What the code page cannot hold is not lost: such a list goes to UTF-8
// behind the mark.
TEST(PairsFile, TextTheCodePageCannotHoldIsWrittenAsUtf8) {
  EXPECT_EQ(EncodePairsFile("\xE2\x86\x92\n\xE4\xB8\x80", PairsEncoding::kCodePage),
            "\xEF\xBB\xBF\xE2\x86\x92\r\n\xE4\xB8\x80");
  // A text that begins with the mark would be read back as UTF-8.
  EXPECT_EQ(EncodePairsFile("\xEF\xBB\xBF" "a", PairsEncoding::kCodePage), "\xEF\xBB\xBF\xEF\xBB\xBF" "a");
  EXPECT_EQ(EncodePairsFile("\xEF\xBB\xBF" "a", PairsEncoding::kUtf8), "\xEF\xBB\xBF\xEF\xBB\xBF" "a");
}

// Both front ends read pairs files through the platform layer.
TEST(PairsFile, ReadGoesThroughTheEnvAndFollowsALink) {
  testing::ScratchDir dir;
  // Longer than one read, so the second read can be made to fail.
  const std::string bytes = std::string(70000, 'a') + "\r\nb" + std::string("\0c", 2);
  testing::WriteBytes(dir / "p.TXT", bytes);
#ifdef _WIN32
  const std::string named = dir / "p.TXT";  // a link there needs a privilege
#else
  ASSERT_EQ(::symlink((dir / "p.TXT").c_str(), (dir / "link.TXT").c_str()), 0);
  const std::string named = dir / "link.TXT";
#endif

  FaultInjectingEnv env;
  EXPECT_EQ(ReadPairsFile(env, named, 70003), bytes.substr(0, 70003));
  EXPECT_EQ(env.Calls(FaultOp::kOpenForRead), 1);
  EXPECT_THROW(ReadPairsFile(env, dir / "p.TXT", 70002), EInvalidOperation);

  env.FailNth(FaultOp::kRead, env.Calls(FaultOp::kRead) + 2, EIO);
  try {
    ReadPairsFile(env, dir / "p.TXT", 1 << 20);
    ADD_FAILURE() << "the failed read went unnoticed";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + (dir / "p.TXT"));
  }
  EXPECT_THROW(ReadPairsFile(env, dir.path(), 1 << 20), EFOpenError);
}

// kav-cli quotes the system's reason for a pairs file it cannot read, from
// the code the env gave, whichever call failed.
TEST(PairsFile, AFailedReadGivesACodeWithTheSystemsReason) {
  testing::ScratchDir dir;
  testing::WriteBytes(dir / "p.TXT", "cat\r\ndog\r\n");
  FaultInjectingEnv env;
  std::string bytes;
  struct Case {
    FaultOp op;
    int err;
  };
  const std::vector<Case> cases = {Case{FaultOp::kOpenForRead, ENOENT}, Case{FaultOp::kOpenForRead, EACCES},
#ifndef _WIN32  // there other codes are the system's own, not errno values
                                   Case{FaultOp::kRead, EIO}, Case{FaultOp::kRead, ENOMEM}
#endif
  };
  for (const Case& c : cases) {
    env.ClearFaults();
    env.ResetCounts();
    env.FailNth(c.op, 1, c.err);
    const IoCode code = ReadPairsFile(env, dir / "p.TXT", 1 << 20, &bytes);
    EXPECT_EQ(code, IoCodeFromErrno(c.err));
    EXPECT_EQ(SystemErrorText(code), std::strerror(c.err));
  }
  env.ClearFaults();
  EXPECT_EQ(ReadPairsFile(env, dir / "p.TXT", 1 << 20, &bytes), kIoOk);
  EXPECT_EQ(bytes, "cat\r\ndog\r\n");
}

}  // namespace
}  // namespace kav
