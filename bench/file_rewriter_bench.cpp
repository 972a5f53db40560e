// Throughput of ProcessFile over a set of files in the page cache: simulate,
// rewrite with and without the syncs of the commit, against plain reading
// of the same files (the floor any tool pays) and the line splitting alone.
//
// Argument: a hit every N lines (0: no hit at all). The pairs turn each hit
// into another word and back, so a rewritten file reads the same afterwards
// and every iteration does the same work.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/run/file_rewriter.h"
#include "engine/run/line_rewriter.h"
#include "engine/run/pair_list.h"
#include "engine/run/run_state.h"
#include "engine/text/text_file.h"
#include "platform/env.h"
#include "platform/forwarding_env.h"
#include "quiet_window.h"

namespace kav {
namespace {

// A corpus is 32 files of at least 1 MiB each. A file ends with the first line that reaches the
// limit, so sizes differ by a few bytes and the total is added up as the files are written.
constexpr int kFiles = 32;
constexpr std::size_t kFileSize = 1 << 20;

using kav::bench::QuietWindow;

// Files that look like source text: words, punctuation, CR LF line ends.
class Corpus {
 public:
  // Writes the whole corpus to a fresh directory, so the cost of generating it falls outside the
  // timed loops.
  explicit Corpus(int hit_every) {
    // mkdtemp replaces the six X's in place, which is why the path is kept in a modifiable string
    // and read back from it afterwards.
    std::string templ = (std::filesystem::temp_directory_path() / "kav-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    dir_ = templ;
    // The seed depends only on the argument, so the same argument gives the same text in every run
    // and figures can be compared. The added 1 merely keeps the seeds distinct from the argument
    // itself.
    std::mt19937 rng(hit_every + 1);
    const char* words[] = {"int", "value", "return", "the", "for", "(i = 0;", "{", "}",
                           "std::string", "count", "+=", "if", "else", "while", "//", "buffer"};
    for (int f = 0; f < kFiles; ++f) {
      std::string text;
      int line = 0;
      while (text.size() < kFileSize) {
        ++line;
        // Between 3 and 12 words a line: the remainder is 0 to 9.
        int n = 3 + static_cast<int>(rng() % 10);
        for (int w = 0; w < n; ++w) {
          text += words[rng() % 16];
          text += ' ';
        }
        if (hit_every > 0 && line % hit_every == 0) text += "needle";
        text += "\r\n";
      }
      std::string path = dir_ + "/file" + std::to_string(f) + ".txt";
      std::FILE* out = std::fopen(path.c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), out);
      std::fclose(out);
      paths_.push_back(path);
      bytes_ += text.size();
    }
  }
  ~Corpus() {
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  const std::vector<std::string>& paths() const { return paths_; }
  std::int64_t bytes() const { return static_cast<std::int64_t>(bytes_); }

 private:
  std::string dir_;
  std::vector<std::string> paths_;
  std::uint64_t bytes_ = 0;
};

// Builds a corpus on first request and hands the same one to every benchmark with that argument,
// also when the library calls a function again to settle the iteration count. The static map
// destroys the corpora at program exit, and their directories go with them.
Corpus& CorpusFor(int hit_every) {
  static std::map<int, std::unique_ptr<Corpus>> corpora;
  // The lookup inserts an empty pointer for a new argument, which the next line fills.
  auto& slot = corpora[hit_every];
  if (!slot) slot = std::make_unique<Corpus>(hit_every);
  return *slot;
}

// The commit without its two syncs: what the durability costs.
class NoSyncEnv : public ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  // The base class creates the file and the wrapper takes it over, swallowing Sync alone. On
  // failure the caller's pointer stays untouched. Both ways of creating a temporary are wrapped,
  // since a file from an unwrapped one would still sync.
  IoCode CreateTemporary(Directory& directory, std::string_view name,
                         std::unique_ptr<WritableFile>* file) override {
    std::unique_ptr<WritableFile> base;
    IoCode code = ForwardingEnv::CreateTemporary(directory, name, &base);
    if (code == kIoOk) file->reset(new NoSyncFile(std::move(base)));
    return code;
  }
  IoCode CreateNamelessTemporary(Directory& directory, std::string_view name,
                                 std::unique_ptr<WritableFile>* file) override {
    std::unique_ptr<WritableFile> base;
    IoCode code = ForwardingEnv::CreateNamelessTemporary(directory, name, &base);
    if (code == kIoOk) file->reset(new NoSyncFile(std::move(base)));
    return code;
  }
  IoCode SyncDirectory(Directory&) override { return kIoOk; }

 private:
  class NoSyncFile : public ForwardingWritableFile {
   public:
    using ForwardingWritableFile::ForwardingWritableFile;
    IoCode Sync() override { return kIoOk; }
  };
};

// Shared body of the three FileRewriter benchmarks. The objects are built once, before the loop,
// so the passes measure work on files and not construction. They hold on to one another, so the
// order of declaration matters.
void RunFiles(benchmark::State& bench, Env& env, bool simulate) {
  Corpus& corpus = CorpusFor(static_cast<int>(bench.range(0)));
  RunState state;
  QuietWindow window;
  // Search texts and replacements alternate, one a line: needle becomes thread, then thread
  // becomes needle.
  window.pairs = "needle\nthread\nthread\nneedle";
  PairList pairs(window);
  LineRewriter lines(state, window, pairs);
  FileRewriter files(state, window, env, lines);
  // No run control is involved here, so the mode is set in the state directly.
  state.SimulateOnly = simulate;
  for (auto _ : bench) {
    // Reset on each pass, so that the totals do not grow with the number of iterations.
    state.TotalFound = state.TotalReplaced = 0;
    for (const std::string& path : corpus.paths()) files.ProcessFile(path);
    files.Finish();
  }
  // Counts the size of the corpus once per pass, not the bytes written as well, so that the rates
  // of reading and rewriting compare directly.
  bench.SetBytesProcessed(bench.iterations() * corpus.bytes());
  bench.counters["files_changed"] =
      benchmark::Counter(static_cast<double>(files.FilesChanged()) / static_cast<double>(bench.iterations()));
}

void BM_PlainRead(benchmark::State& bench) {
  Corpus& corpus = CorpusFor(static_cast<int>(bench.range(0)));
  // Allocated once, outside the timing.
  std::vector<char> buffer(32768);
  for (auto _ : bench) {
    for (const std::string& path : corpus.paths()) {
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      // Ends on 0 at the end of the file or on a negative result; a short read simply leads to
      // another.
      while (::read(fd, buffer.data(), buffer.size()) > 0) {
      }
      ::close(fd);
    }
    // Makes the compiler assume that memory is observed here, so the buffer's contents count as
    // used.
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(bench.iterations() * corpus.bytes());
}

// The text layer alone: every line found, nothing searched.
void BM_ReadLines(benchmark::State& bench) {
  Corpus& corpus = CorpusFor(static_cast<int>(bench.range(0)));
  Env& env = *Env::Default();
  TextReader reader;
  std::int64_t line_count = 0;
  for (auto _ : bench) {
    for (const std::string& path : corpus.paths()) {
      std::unique_ptr<ReadableFile> file;
      // Stops the program rather than report a rate over files that were not read.
      if (env.OpenForRead(path, &file) != kIoOk) std::abort();
      reader.Open(std::move(file));
      TextLine line;
      while (reader.ReadLine(&line)) ++line_count;
      reader.Close();
    }
  }
  bench.SetBytesProcessed(bench.iterations() * corpus.bytes());
  // The count runs over all passes, hence the division.
  bench.counters["lines"] = benchmark::Counter(static_cast<double>(line_count) /
                                               static_cast<double>(bench.iterations()));
}

void BM_Simulate(benchmark::State& bench) { RunFiles(bench, *Env::Default(), true); }

void BM_Rewrite(benchmark::State& bench) { RunFiles(bench, *Env::Default(), false); }

void BM_RewriteWithoutSync(benchmark::State& bench) {
  // Lives on this stack frame until RunFiles returns, so it outlasts the rewriter that uses it.
  NoSyncEnv env(Env::Default());
  RunFiles(bench, env, false);
}

// Hits: none, one line in 50, every line.
BENCHMARK(BM_PlainRead)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadLines)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Simulate)->Arg(0)->Arg(50)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall-clock time matters most here: waiting for a sync takes hardly any processor time.
BENCHMARK(BM_Rewrite)->Arg(0)->Arg(50)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Only arguments with hits, as it is the commit of a changed file that has syncs to leave out.
BENCHMARK(BM_RewriteWithoutSync)->Arg(50)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kav

BENCHMARK_MAIN();
