// A whole run through the main window (offscreen) against the same run with a
// window that does nothing, over the same tree: what the window costs a run
// (labels, status blinking, the message hand-overs). Run with
//   bench/gui_run_bench --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/run/run_control.h"
#include "engine/run/run_state.h"
#include "platform/env.h"
#include "quiet_window.h"
#include "ui/main_window.h"
#include "ui/toolkit.h"

namespace {

namespace fs = std::filesystem;

using kav::bench::QuietWindow;

struct Tree {
  const char* name;
  int directories;
  int files_per_directory;
  int lines_per_file;
};

// Many small files: the per-file hand-over weighs most. Few large files: the
// per-line ticks do.
constexpr Tree kTrees[] = {{"many_small_files", 20, 500, 40}, {"few_large_files", 4, 5, 100000}};

std::string g_root;

void MakeTree(const Tree& tree) {
  const fs::path root = fs::path(g_root) / tree.name;
  fs::create_directories(root);
  std::string line = "The quick brown fox jumps over the lazy dog; hello world 0123456789\r\n";
  std::string text;
  for (int i = 0; i < tree.lines_per_file; ++i) text += line;
  for (int d = 0; d < tree.directories; ++d) {
    const fs::path directory = root / ("d" + std::to_string(d));
    fs::create_directories(directory);
    for (int f = 0; f < tree.files_per_directory; ++f) {
      std::ofstream(directory / ("f" + std::to_string(f) + ".txt"), std::ios::binary) << text;
    }
  }
}

// Simulated: every file is read and scanned, nothing is written, so the
// disk's write speed does not blur the comparison.
constexpr char kPairs[] = "hello\nbye\nfox\ncat\n";

void BM_EngineOnly(benchmark::State& bench, const Tree* tree) {
  kav::RunState state;
  QuietWindow window;
  window.pairs = kPairs;
  window.directory = (fs::path(g_root) / tree->name).string();
  kav::RunControl control(state, window, *kav::Env::Default());
  for (auto _ : bench) control.StartButtonClick();
  bench.counters["found"] = state.TotalFound;
}

void BM_ThroughWindow(benchmark::State& bench, const Tree* tree) {
  kav::RunState state;
  kav::ui::TForm1 form(state);
  kav::RunControl control(state, form, *kav::Env::Default());
  form.SetRunControl(&control);
  form.Memo1->setPlainText(QString::fromLatin1(kPairs));
  form.LDirectory->setText(QString::fromStdString((fs::path(g_root) / tree->name).string()));
  form.LWildCard->setText(QStringLiteral("*.txt"));
  form.cbRecurse->setChecked(true);
  form.cbSimulate->setChecked(true);
  form.LConfirm->setChecked(false);
  form.show();
  QCoreApplication::processEvents();
  for (auto _ : bench) form.StartButtonClick();
  bench.counters["found"] = state.TotalFound;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kav::ui::TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);

  std::string pattern = (fs::temp_directory_path() / "kav-gui-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  g_root = pattern;
  for (const Tree& tree : kTrees) {
    MakeTree(tree);
    benchmark::RegisterBenchmark((std::string("EngineOnly/") + tree.name).c_str(), BM_EngineOnly, &tree)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("ThroughWindow/") + tree.name).c_str(), BM_ThroughWindow, &tree)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(g_root);
  return 0;
}
