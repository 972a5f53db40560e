// Whole runs through the run control on real trees: 100,000 small files in
// 1,000 directories (simulated, and rewritten where 1% of the files hold a
// hit), and a chain of directories 500 deep. Reports files per second and the
// most descriptors held open while a file was being handled.
//
// The trees are built once under $KAV_BENCH_DIR (default: the temporary
// directory) and removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "platform/env.h"
#include "quiet_window.h"

namespace {

namespace fs = std::filesystem;

int OpenDescriptors() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

class BenchWindow : public kav::bench::QuietWindow {
 public:
  bool count_descriptors = false;
  int max_descriptors = 0;
  bool first_file = true;

  // A file's path is shown as it begins, while the listings of every
  // enclosing directory are open. The deepest file comes first, so the first
  // file of a run sees the most; counting only there keeps the count out of
  // the timing.
  void SetLabelText(kav::RunLabel label, std::string_view) override {
    if (label != kav::RunLabel::LFileName || !first_file) return;
    first_file = false;
    if (count_descriptors) max_descriptors = std::max(max_descriptors, OpenDescriptors());
  }
};

fs::path BenchRoot() {
  const char* dir = std::getenv("KAV_BENCH_DIR");
  fs::path base = dir ? fs::path(dir) : fs::temp_directory_path();
  return base / "kav-walker-bench";
}

constexpr int kDirectories = 1000;
constexpr int kFilesPerDirectory = 100;
constexpr int kChainDepth = 500;

// About 600 bytes of ten lines; every 100th file holds one "cat".
void WriteSmallFile(const fs::path& path, bool hit) {
  std::ofstream out(path, std::ios::binary);
  for (int line = 0; line < 10; ++line) {
    out << "line " << line << " of a small text file with nothing to find in it at all\n";
  }
  if (hit) out << "the cat sat on the mat\n";
}

struct Trees {
  fs::path root = BenchRoot();
  fs::path wide = root / "wide";
  fs::path chain = root / "chain";

  Trees() {
    fs::remove_all(root);
    int n = 0;
    for (int d = 0; d < kDirectories; ++d) {
      // Ten top directories of a hundred each, so the walk recurses too.
      fs::path dir = wide / ("group" + std::to_string(d / 100)) / ("dir" + std::to_string(d));
      fs::create_directories(dir);
      for (int f = 0; f < kFilesPerDirectory; ++f, ++n) {
        WriteSmallFile(dir / ("file" + std::to_string(f) + ".txt"), n % 100 == 0);
      }
    }
    fs::path p = chain;
    for (int level = 0; level < kChainDepth; ++level) {
      p /= "d";
      fs::create_directories(p);
      WriteSmallFile(p / "f.txt", false);
    }
  }
  ~Trees() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Trees& SharedTrees() {
  static Trees trees;
  return trees;
}

void RunOver(benchmark::State& bench, const fs::path& dir, const std::string& pairs, bool simulate,
             int files_per_run) {
  kav::RunState state;
  BenchWindow window;
  window.pairs = pairs;
  window.directory = dir.string();
  window.simulate = simulate;
  window.count_descriptors = files_per_run <= kChainDepth;
  kav::RunControl control(state, window, *kav::Env::Default());
  const int descriptors_before = OpenDescriptors();
  std::int64_t replaced = 0;
  for (auto _ : bench) {
    window.first_file = true;
    control.StartButtonClick();
    replaced += control.Files().FilesChanged();
  }
  bench.counters["files/s"] =
      benchmark::Counter(static_cast<double>(files_per_run), benchmark::Counter::kIsIterationInvariantRate);
  bench.counters["files_changed/run"] =
      benchmark::Counter(static_cast<double>(replaced) / static_cast<double>(bench.iterations()));
  if (window.count_descriptors) {
    bench.counters["extra_fds_max"] = window.max_descriptors - descriptors_before;
  }
}

// "cat" becomes "dog" and at once "cat" again: every file with a hit is
// rewritten on every run, yet the tree stays the same between runs.
constexpr const char* kRoundTrip = "cat\ndog\ndog\ncat";

void BM_WideSimulate(benchmark::State& bench) {
  RunOver(bench, SharedTrees().wide, kRoundTrip, true, kDirectories * kFilesPerDirectory);
}
void BM_WideRewriteOnePercent(benchmark::State& bench) {
  RunOver(bench, SharedTrees().wide, kRoundTrip, false, kDirectories * kFilesPerDirectory);
}
void BM_ChainSimulate(benchmark::State& bench) {
  RunOver(bench, SharedTrees().chain, kRoundTrip, true, kChainDepth);
}

BENCHMARK(BM_WideSimulate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_WideRewriteOnePercent)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ChainSimulate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace

BENCHMARK_MAIN();
