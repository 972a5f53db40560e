// The index of a file read ahead, in memory: every line's end with the lines
// holding a candidate, or only the count of lines with the occurrences of
// those lines counted (what a count keeps). Files of 100 KB of ordinary text,
// about one line in eight with a candidate, as in the bench's tree case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/text/match_plan.h"
#include "engine/text/text_file.h"

namespace {

// On a shared machine the least of several repetitions is the figure least
// disturbed by others (run with --benchmark_repetitions=N).
double Least(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

const char* const kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
                              "india", "juliett", "kilo", "lima", "mike", "november", "oscar", "papa"};
const char* const kHits[] = {"Zephyr", "quartz", "JACKDAW", "vortex", "klaxon"};

// 160 files of 100 KB: lines of 0 to 150 characters, LF or CR LF.
std::vector<std::string> Files() {
  std::mt19937 random(16);
  std::vector<std::string> files(160);
  for (std::string& text : files) {
    while (text.size() < 100000) {
      std::string line;
      const std::size_t length = random() % 151;
      while (line.size() < length) line += std::string(kWords[random() % 16]) + ' ';
      if (random() % 8 == 0) line.insert(random() % (line.size() + 1), kHits[random() % 5]);
      text += line + (random() % 4 == 0 ? "\r\n" : "\n");
    }
  }
  return files;
}

std::int64_t Bytes(const std::vector<std::string>& files) {
  std::int64_t bytes = 0;
  for (const std::string& text : files) bytes += static_cast<std::int64_t>(text.size());
  return bytes;
}

const kav::MatchPlan& Plan() {
  static const kav::MatchPlan plan(
      {{"zephyr", ""}, {"quartz", ""}, {"jackdaw", ""}, {"vortex", ""}, {"klaxon", ""}}, {false});
  return plan;
}

void BM_LineIndex(benchmark::State& bench) {
  const auto files = Files();
  const kav::MatchPlan& filter = Plan();
  kav::LineIndex index;
  for (auto _ : bench) {
    for (const std::string& text : files) {
      benchmark::DoNotOptimize(kav::BuildLineIndex(text.data(), text.size(), filter, &index));
    }
  }
  bench.SetBytesProcessed(bench.iterations() * Bytes(files));
}
BENCHMARK(BM_LineIndex)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);

// Counting itself is left out (one per line): this is the index's own cost.
void BM_CountedIndex(benchmark::State& bench) {
  const auto files = Files();
  const kav::MatchPlan& filter = Plan();
  kav::LineIndex index;
  const auto count = [](std::string_view, std::span<const std::size_t>) { return std::uint32_t{1}; };
  for (auto _ : bench) {
    for (const std::string& text : files) {
      benchmark::DoNotOptimize(kav::BuildCountedIndex(text.data(), text.size(), filter, count, &index));
    }
  }
  bench.SetBytesProcessed(bench.iterations() * Bytes(files));
}
BENCHMARK(BM_CountedIndex)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);

}  // namespace

BENCHMARK_MAIN();
