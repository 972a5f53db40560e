// RewriteLine alone, in memory: ordinary text, and one huge line with few or
// many occurrences (the cost per byte must not grow with the occurrences).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/run/line_rewriter.h"
#include "engine/run/pair_list.h"
#include "engine/run/run_state.h"
#include "quiet_window.h"

namespace {

using kav::bench::QuietWindow;

// On a shared machine the least of several repetitions is the figure least
// disturbed by others (run with --benchmark_repetitions=N).
double Least(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

const char* const kWords[] = {"alpha",  "bravo", "charlie", "delta", "echo",   "foxtrot", "golf",
                              "hotel",  "india", "juliett", "kilo",  "lima",   "mike",    "november",
                              "oscar",  "papa",  "quebec",  "romeo", "sierra", "tango"};
const char* const kSearch[] = {"Lorem", "ipsum", "dolor", "amet", "elit"};

// Lines of 0 to 120 characters; about one line in 15 holds a hit, some in
// capitals.
std::vector<std::string> OrdinaryLines(std::size_t total_bytes) {
  std::mt19937 random(7);
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  while (bytes < total_bytes) {
    std::size_t length = random() % 121;
    std::string line;
    while (line.size() < length) {
      if (!line.empty()) line += ' ';
      line += kWords[random() % 20];
    }
    line.resize(length);
    if (random() % 15 == 0 && length > 10) {
      std::string hit = kSearch[random() % 5];
      if (random() % 4 == 0) {
        for (char& c : hit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      line.replace(random() % (length - 5), hit.size(), hit);
    }
    bytes += line.size() + 2;
    lines.push_back(std::move(line));
  }
  return lines;
}

void BM_OrdinaryText(benchmark::State& bench) {
  QuietWindow window;
  window.pairs = "lorem\nLOREM-X\nipsum\nI\ndolor\nsit\namet\nAMET\nelit\nelites\n";
  kav::RunState state;
  kav::PairList pairs(window);
  kav::LineRewriter rewriter(state, window, pairs);
  const auto lines = OrdinaryLines(16 << 20);
  std::size_t bytes = 0;
  for (const auto& line : lines) bytes += line.size() + 2;
  for (auto _ : bench) {
    std::int32_t n = 0;
    for (const auto& line : lines) benchmark::DoNotOptimize(rewriter.RewriteLine(line, ++n, "f"));
    state.FoundInFile = state.ReplacedInFile = state.TotalFound = state.TotalReplaced = 0;
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * bytes));
}
BENCHMARK(BM_OrdinaryText)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);

// One 64 MiB line with `hits` occurrences of a five-byte search text.
void BM_HugeLine(benchmark::State& bench) {
  const std::size_t size = 64u << 20;
  const std::size_t hits = static_cast<std::size_t>(bench.range(0));
  std::string line(size, 'x');
  for (std::size_t i = 0; i < size; ++i) line[i] = "bcdfghjk "[i % 9];
  for (std::size_t h = 0; h < hits; ++h) line.replace(h * (size / hits), 5, h % 2 ? "Hello" : "hELLO");
  QuietWindow window;
  window.pairs = "hello\nworld!\n";
  kav::RunState state;
  kav::PairList pairs(window);
  kav::LineRewriter rewriter(state, window, pairs);
  // The rewriter keeps its buffers from line to line, as in a long run; the
  // first calls size them (the fresh pages are a one-time cost).
  for (int warm = 0; warm < 3; ++warm) rewriter.RewriteLine(line, 1, "f");
  for (auto _ : bench) {
    benchmark::DoNotOptimize(rewriter.RewriteLine(line, 1, "f"));
    state.FoundInFile = state.ReplacedInFile = state.TotalFound = state.TotalReplaced = 0;
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * size));
}
BENCHMARK(BM_HugeLine)
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);

}  // namespace

BENCHMARK_MAIN();
