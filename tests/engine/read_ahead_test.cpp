// Reading ahead: files read on a second thread, and lines passed over by
// their index, give exactly what reading the files in turn gives.
#include "engine/text/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/text/line_counter.h"
#include "engine/run/line_rewriter.h"
#include "engine/run/pair_list.h"
#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "engine/text/match_plan.h"
#include "engine/text/text_file.h"
#include "scratch_dir.h"
#include "scripted_window.h"
#include "temp_tree.h"

namespace kav {
namespace {

using testing::ReadBytes;
using testing::ScratchDir;
using testing::ScriptedWindow;
using testing::TempTree;
using testing::WriteBytes;

// Lines with every kind of end, some empty, some longer than the reader's
// buffer, the words planted here and there; now and then a Ctrl-Z, or a
// last line without its end.
std::string RandomText(std::mt19937& rng, std::size_t size, const std::vector<std::string>& words) {
  const std::string filler = "bdefghijk mnopqrsuvw;,.-0123ca";
  const std::vector<std::string> ends = {"\r\n", "\n", "\r", "\r\r\n", "\n\r", "\n\n"};
  std::string text;
  while (text.size() < size) {
    const std::size_t length = rng() % 50 == 0 ? 33000 + rng() % 10000 : rng() % 90;
    std::string line(length, ' ');
    for (char& c : line) c = filler[rng() % filler.size()];
    if (rng() % 3 == 0) line.insert(length == 0 ? 0 : rng() % length, words[rng() % words.size()]);
    text += line + ends[rng() % ends.size()];
  }
  if (!text.empty() && rng() % 10 == 0) text[rng() % text.size()] = '\x1a';
  if (!text.empty() && rng() % 3 == 0) text.resize(text.size() - 1 - rng() % std::min<std::size_t>(text.size(), 3));
  return text;
}

std::unique_ptr<ReadableFile> OpenFile(const std::string& path) {
  std::unique_ptr<ReadableFile> file;
  EXPECT_EQ(Env::Default()->OpenForRead(path, &file), kIoOk);
  return file;
}

// Two readers hold the same whole file: one scans it, the other has the
// index of its lines. For random limits on the lines passed at once, both
// hand out the same lines. An index made for another plan is left aside.
TEST(LineIndexTest, PassesOverTheLinesTheScanPasses) {
  std::mt19937 rng(20261217);
  const std::vector<std::string> words = {"cat", "CAT", "zoo", "t", "\ncat", "\r", "Xylophone-longer-than-32-bytes-too"};
  ScratchDir dir;
  const std::string path = dir / "f.txt";
  for (int iteration = 0; iteration < 300; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    const std::size_t size = rng() % 8 == 0 ? 40000 + rng() % 60000 : rng() % 2000;
    const std::string text = RandomText(rng, size, words);
    WriteBytes(path, text);
    std::vector<std::string> searches;
    for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) searches.push_back(words[rng() % words.size()]);
    if (rng() % 5 == 0) {
      // Beyond the vector blocks: the byte table.
      for (int k = 0; k < 9; ++k) searches.push_back("w" + std::to_string(k));
    }
    const bool case_sensitive = rng() % 2 == 0;
    MatchPlan::Pairs pairs;
    for (const std::string& search : searches) pairs.emplace_back(search, "");
    const MatchPlan filter(pairs, {case_sensitive});
    const MatchPlan other({{"zzz", ""}}, {true});
    const bool stale = rng() % 4 == 0;

    // Both hold the whole file, so that only the index tells them apart.
    auto whole = [&] {
      ReadAheadText t;
      t.capacity = std::max(kTextBufferSize, (text.size() + 64) & ~std::size_t{63});
      t.buffer.reset(new char[t.capacity]());
      std::memcpy(t.buffer.get(), text.data(), text.size());
      t.length = text.size();
      t.whole = true;
      return t;
    };
    ReadAheadText plain = whole();
    ReadAheadText ahead = whole();
    ahead.indexed = BuildLineIndex(ahead.buffer.get(), text.size(), stale ? other : filter, &ahead.index);
    ASSERT_EQ(ahead.indexed, text.find('\x1a') == std::string::npos);
    const bool made_index = ahead.indexed;
    TextReader scan, indexed;
    scan.Open(OpenFile(path), &plain);
    indexed.Open(OpenFile(path), &ahead);
    // The lines read one by one, with how many went by before each; the
    // bytes handed out, passed or read, must be the text itself.
    struct Read {
      std::size_t passed_before;
      std::uint64_t offset;
      std::string text, end;
      bool operator==(const Read&) const = default;
    };
    auto reads_of = [&](TextReader& reader, std::mt19937 limits) {
      std::vector<Read> reads;
      std::string bytes;
      std::size_t passed = 0;
      for (;;) {
        std::string_view skipped;
        const std::size_t n = reader.SkipLines(filter, 1 + limits() % 150, &skipped);
        bytes += skipped;
        passed += n;
        if (n > 0) continue;
        TextLine line;
        if (!reader.ReadLine(&line)) break;
        bytes += line.whole();
        reads.push_back({passed, line.offset, std::string(line.text), std::string(line.end)});
        passed = 0;
      }
      reads.push_back({passed, 0, "", ""});
      EXPECT_EQ(bytes, text.substr(0, text.find('\x1a')));
      return reads;
    };
    const std::mt19937 limits(rng());
    const std::vector<Read> expected = reads_of(scan, limits);
    ASSERT_TRUE(reads_of(indexed, limits) == expected);
    // The index served, unless it was another plan's.
    EXPECT_EQ(indexed.Indexed(), made_index && !stale);
  }
}

// The occurrences counted ahead in each line with a candidate are those the
// run counts there itself: pairs in order, each applied to what the ones
// before made of the line (here replacements that make or break later
// occurrences), with and without case and whole word.
TEST(LineIndexTest, CountsWhatTheRunCounts) {
  std::mt19937 rng(1217);
  const std::vector<std::string> words = {"cat", "CAT", "zoo", "t", "catcat", "a cat.", "\ncat"};
  const std::vector<std::pair<std::string, std::string>> pool = {
      {"cat", "zoo"}, {"zoo", "cat"}, {"t", "tt"}, {"ca", ""}, {"CAT", "cat cat"}, {"o", "oo"}, {"a c", "xa cx"}};
  ScratchDir dir;
  std::shared_ptr<Directory> directory;
  ASSERT_EQ(Env::Default()->OpenDirectory(dir.path(), &directory), kIoOk);
  for (int iteration = 0; iteration < 100; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    std::string text = RandomText(rng, rng() % 6000, words);
    std::erase(text, '\x1a');  // a Ctrl-Z leaves the file unindexed
    WriteBytes(dir / "f.txt", text);
    std::string pair_text;
    for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n; ++k) {
      const auto& [search, replacement] = pool[rng() % pool.size()];
      pair_text += search + "\n" + replacement + "\n";
    }
    RunState state;
    ScriptedWindow window;
    window.SetPairs(pair_text);
    window.case_sensitive = rng() % 2 == 0;
    window.whole_word = rng() % 2 == 0;
    PairList pairs(window);
    LineRewriter lines(state, window, pairs);
    const std::shared_ptr<const MatchPlan> plan = lines.Plan();
    EXPECT_EQ(plan->WholeWord(), window.whole_word);

    ReadAhead ahead(*Env::Default());
    ahead.SetPlan(plan, true);
    // Taken whether the reading thread has begun it or not.
    ReadAheadFile file;
    bool taken = false;
    for (int tries = 0; !taken && tries < 2000; ++tries) {
      ahead.Want(directory, "f.txt");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      taken = ahead.Take(directory.get(), "f.txt", &file);
    }
    ASSERT_TRUE(taken);
    const LineIndex& index = file.text.index;
    ASSERT_TRUE(file.text.indexed);
    ASSERT_TRUE(index.counted);
    EXPECT_EQ(index.generation, plan->Generation());
    // The same lines as the full index finds.
    LineIndex full;
    ASSERT_TRUE(BuildLineIndex(text.data(), text.size(), *plan, &full));
    EXPECT_EQ(index.lines, full.ends.size());
    ASSERT_EQ(index.candidate_lines, full.candidate_lines);
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < index.candidate_lines.size(); ++k) {
      std::size_t end_length = 0;
      const std::string_view line = IndexedLine(text.data(), full, index.candidate_lines[k], &end_length);
      state.FoundInFile = 0;
      lines.RewriteLine(line, 1, "f.txt");
      EXPECT_EQ(index.found[k], static_cast<std::uint32_t>(state.FoundInFile)) << line;
      total += static_cast<std::uint32_t>(state.FoundInFile);
    }
    EXPECT_EQ(index.total, total);
    EXPECT_EQ(static_cast<std::uint64_t>(state.TotalFound), total) << "occurrences outside the candidate lines";

    // A reader passes over the counted lines in bulk, and reads on line by
    // line from wherever it stopped (the counts then no longer serve): the
    // same lines, the same total.
    std::vector<std::string> expected_lines;
    {
      TextReader scan;
      scan.Open(OpenFile(dir / "f.txt"));
      for (TextLine line; scan.ReadLine(&line);) expected_lines.emplace_back(line.whole());
    }
    TextReader reader;
    reader.Open(OpenFile(dir / "f.txt"), &file.text);
    std::uint64_t counted_total = 0;
    ASSERT_TRUE(reader.CountedFor(*plan, &counted_total));
    EXPECT_EQ(counted_total, total);
    // Counted for whole word as it was: not for the same pairs with it the other way.
    const MatchPlan other_word(plan->PairTexts(), {plan->CaseSensitive(), !plan->WholeWord()});
    EXPECT_FALSE(reader.CountedFor(other_word, &counted_total));
    std::uint64_t found = 0;
    std::size_t at = 0;  // lines passed or read
    state.TotalFound = 0;
    bool counted = true;
    for (;;) {
      if (counted && rng() % 8 != 0) {
        const std::size_t passed = reader.PassCounted(1 + rng() % 40, &found);
        if (passed == 0) break;
        at += passed;
        continue;
      }
      TextLine line;
      const bool read = reader.ReadLine(&line);
      EXPECT_FALSE(reader.CountedFor(*plan, &counted_total));
      counted = false;
      if (!read) break;
      ASSERT_LT(at, expected_lines.size());
      EXPECT_EQ(line.whole(), expected_lines[at]);
      ++at;
      lines.RewriteLine(line.text, 1, "f.txt");
    }
    EXPECT_EQ(at, expected_lines.size());
    EXPECT_EQ(found + static_cast<std::uint64_t>(state.TotalFound), total);
  }
}

// A counted index finds the lines and candidates the full index finds, also
// where candidates are far apart and the stretches between them are scanned
// in bulk (both ways, with every line end across the blocks' edges, long
// stretches and a Ctrl-Z anywhere): it hands each candidate line exactly,
// with where its candidates stand.
TEST(LineIndexTest, CountedIndexPassesLongStretches) {
  std::mt19937 rng(1218);
  const std::vector<std::string> ends = {"\r\n", "\n", "\r", "\r\r\n", "\n\r", "\n\n"};
  const MatchPlan filter({{"cat", ""}}, {false});
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide" : "plain");
    UseWideLineScan(wide);
    for (int iteration = 0; iteration < 200; ++iteration) {
      SCOPED_TRACE("iteration " + std::to_string(iteration));
      std::string text;
      const std::size_t size = rng() % 4 == 0 ? rng() % 300 : rng() % 40000;
      const unsigned every = 1 + rng() % 100;  // lines to a candidate
      while (text.size() < size) {
        const std::size_t length = rng() % 64 == 0 ? rng() % 20000 : rng() % 100;
        std::string line(length, 'x');
        if (rng() % every == 0) line.insert(length == 0 ? 0 : rng() % length, "Cat");
        // Ends of one kind for a while, as in files.
        text += line + ends[(iteration + (rng() % 16 == 0 ? rng() : 0)) % ends.size()];
      }
      if (!text.empty() && rng() % 8 == 0) text[rng() % text.size()] = '\x1a';
      if (!text.empty() && rng() % 3 == 0) text.pop_back();
      LineIndex full, counted;
      const bool made = BuildLineIndex(text.data(), text.size(), filter, &full);
      ASSERT_EQ(BuildCountedIndex(text.data(), text.size(), filter,
                                  [](std::string_view line, std::span<const std::size_t> starts) {
                                    std::vector<std::size_t> cats;
                                    for (std::size_t at = line.find("Cat"); at != std::string_view::npos;
                                         at = line.find("Cat", at + 1)) {
                                      cats.push_back(at);
                                    }
                                    EXPECT_EQ(std::vector<std::size_t>(starts.begin(), starts.end()), cats);
                                    return static_cast<std::uint32_t>(line.size());
                                  },
                                  &counted),
                made);
      if (!made) continue;
      EXPECT_EQ(counted.lines, full.ends.size());
      ASSERT_EQ(counted.candidate_lines, full.candidate_lines);
      for (std::size_t k = 0; k < full.candidate_lines.size(); ++k) {
        std::size_t end_length = 0;
        EXPECT_EQ(counted.found[k], IndexedLine(text.data(), full, full.candidate_lines[k], &end_length).size());
      }
    }
  }
  UseWideLineScan(true);
}

// A run over a tree of files of every kind it meets: many small ones, empty
// ones, one of exactly the buffer's size, one too long to be read whole, one
// with a Ctrl-Z, a binary one, read-only ones (asked about), in several
// directories.
void Populate(TempTree& tree, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const std::vector<std::string> words = {"cat", "Cat", "zoo", "zebra", "\ncat"};
  for (int d = 0; d < 3; ++d) {
    const std::string sub = d == 0 ? "" : "d" + std::to_string(d) + "/";
    for (int f = 0; f < 40; ++f) {
      tree.Write(sub + "f" + std::to_string(f) + ".txt", RandomText(rng, rng() % 3000, words));
    }
  }
  tree.Write("empty.txt", "");
  std::string exact = RandomText(rng, kTextBufferSize, words);
  exact.resize(kTextBufferSize);
  tree.Write("d1/exact.txt", exact);
  tree.Write("d1/long.txt", RandomText(rng, ReadAhead::kWholeFileLimit + 5000, words));
  tree.Write("d2/mid.txt", RandomText(rng, 100000, words));
  tree.Write("d2/ctrlz.txt", "cat\r\nzoo\x1a cat after\n");
  tree.Write("d2/binary.txt", std::string("cat\0zoo", 7));
  for (const char* name : {"ro1.txt", "d1/ro2.txt"}) {
    tree.Write(name, "a cat\nand a zoo\n");
    tree.Chmod(name, 0444);
  }
}

struct Outcome {
  // Paths relative to the root; the counters as they stand at each other
  // label (a window shows them lazily, and the lines counted ahead add
  // theirs up at once).
  std::vector<std::pair<RunLabel, std::string>> labels;
  std::int64_t files_changed, found, replaced, binary;
  bool failed;
};

bool IsCounter(RunLabel label) {
  return label == RunLabel::LNBFoundInFile || label == RunLabel::LNbReplacedInFile ||
         label == RunLabel::LTotalFound || label == RunLabel::LTotalReplaced;
}

Outcome RunOn(const TempTree& tree, bool read_ahead, bool simulate, bool case_sensitive, bool whole_word) {
  RunState state;
  state.ReadAhead = read_ahead;
  state.SkipBinary = true;
  ScriptedWindow window;
  window.SetPairs("cat\ndog\nzoo\nzebra\nzebra\nhorse");
  window.directory = tree.Root();
  window.wildcard = "*";
  window.recurse = true;
  window.simulate = simulate;
  window.case_sensitive = case_sensitive;
  window.whole_word = whole_word;
  window.ask_answers = {mrYes, mrYes};
  RunControl control(state, window, *Env::Default());
  control.StartButtonClick();
  Outcome out{{}, control.Summary().files_changed, control.Summary().found, control.Summary().replaced,
              control.Summary().files_binary, control.Summary().failed};
  std::map<RunLabel, std::string> counters;
  auto show_counters = [&] {
    for (const auto& shown : counters) out.labels.push_back(shown);
    counters.clear();
  };
  for (auto [label, text] : window.label_log) {
    if (IsCounter(label)) {
      counters[label] = text;
      continue;
    }
    show_counters();
    if (text.starts_with(tree.Root())) text.erase(0, tree.Root().size());
    out.labels.emplace_back(label, text);
  }
  show_counters();
  return out;
}

// The same run with and without reading ahead: the same files in the same
// order, the same counts shown on the way, the same bytes written.
TEST(ReadAheadRunTest, GivesWhatReadingInTurnGives) {
  struct Case {
    bool simulate, case_sensitive, whole_word;
  };
  for (const Case c : {Case{false, false, false}, Case{false, true, false}, Case{true, false, false},
                       Case{true, true, false}, Case{true, false, true}}) {
    const bool simulate = c.simulate;
    {
      SCOPED_TRACE(std::string(simulate ? "simulate" : "rewrite") + (c.case_sensitive ? ", case kept" : "") +
                   (c.whole_word ? ", whole word" : ""));
      TempTree ahead, in_turn;
      Populate(ahead, 7);
      Populate(in_turn, 7);
      const Outcome a = RunOn(ahead, true, simulate, c.case_sensitive, c.whole_word);
      const Outcome b = RunOn(in_turn, false, simulate, c.case_sensitive, c.whole_word);
      EXPECT_FALSE(a.failed);
      EXPECT_GT(a.replaced, c.whole_word ? 50 : 1000);
      EXPECT_EQ(a.binary, 1);
      EXPECT_EQ(a.files_changed, b.files_changed);
      EXPECT_EQ(a.found, b.found);
      EXPECT_EQ(a.replaced, b.replaced);
      EXPECT_TRUE(a.labels == b.labels) << "the run showed something else along the way";
      for (const auto& entry : std::filesystem::recursive_directory_iterator(ahead.Root())) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = entry.path().string().substr(ahead.Root().size() + 1);
        EXPECT_EQ(ahead.Read(relative), in_turn.Read(relative)) << relative;
      }
    }
  }
}

// A question may wait a long time: files read before it may have changed
// by the time they are handled, so they are read again after it. Each
// question here edits every file not handled yet, giving it one occurrence
// more; the count tells which text each file was handled from.
// Answered Yes or No: a file skipped is never taken, so only forgetting the
// files read before the question keeps the next one from its old text.
TEST(ReadAheadRunTest, FilesAreReadAgainAfterAQuestion) {
  for (const ModalResult answer : {mrYes, mrNo}) {
    SCOPED_TRACE(answer == mrYes ? "Yes" : "No");
    TempTree tree;
    std::vector<std::string> names;
    auto text = [](int version) {
      std::string t = "v" + std::to_string(version);
      for (int i = 0; i <= version; ++i) t += " cat";
      return t + "\n";
    };
    for (int f = 0; f < 60; ++f) {
      names.push_back("f" + std::to_string(f) + ".txt");
      tree.Write(names.back(), text(0));
      if (f % 20 == 5) tree.Chmod(names.back(), 0444);
    }
    RunState state;
    state.ReadAhead = true;
    ScriptedWindow window;
    window.SetPairs("cat\ndog");
    window.directory = tree.Root();
    window.wildcard = "*";
    window.simulate = true;  // where files are read ahead
    window.ask_answers = {answer, answer, answer};
    std::vector<int> version(names.size(), 0);  // of each file when it was handled
    int questions = 0;
    window.on_ask = [&] {
      ++questions;
      std::vector<std::string> handled;
      for (const auto& [label, text] : window.label_log) {
        if (label == RunLabel::LFileName) handled.push_back(text);
      }
      for (std::size_t f = 0; f < names.size(); ++f) {
        if (f % 20 == 5 || std::find(handled.begin(), handled.end(), tree.Path(names[f])) != handled.end()) continue;
        tree.Write(names[f], text(questions));
        version[f] = questions;
      }
    };
    RunControl control(state, window, *Env::Default());
    control.StartButtonClick();
    ASSERT_EQ(window.ask_calls.size(), 3u);
    EXPECT_FALSE(control.Summary().failed) << control.Summary().failure.message;
    EXPECT_EQ(control.Summary().files_changed, answer == mrYes ? 60 : 57);
    std::int64_t expected = answer == mrYes ? 3 : 0;  // the read-only files, unedited
    int edited = 0;
    for (std::size_t f = 0; f < names.size(); ++f) {
      if (f % 20 == 5) continue;
      expected += version[f] + 1;
      if (version[f] > 0) ++edited;
    }
    EXPECT_GT(edited, 0) << "no file came after a question";
    EXPECT_EQ(control.Summary().found, expected);
    EXPECT_EQ(control.Summary().replaced, expected);
  }
}

}  // namespace
}  // namespace kav
