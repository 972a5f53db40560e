// A window for benchmarks: it supplies the run's settings and shows nothing
// (not even the counters' texts), so that what is timed is the engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/run/run_window.h"

namespace kav::bench {

class QuietWindow : public RunWindow {
 public:
  std::string pairs, directory, wildcard = "*.txt";
  bool recurse = true, simulate = true;

  const std::string& PairText() override { return pairs; }
  std::uint64_t PairTextVersion() override { return 1; }
  std::string DirectoryText() override { return directory; }
  std::string WildcardText() override { return wildcard; }
  bool RecurseChecked() override { return recurse; }
  bool SimulateChecked() override { return simulate; }
  void ShowCounter(RunLabel, std::int32_t) override {}
  // Rewrites read-only files without asking.
  ModalResult AskYesNoAbort(std::string_view, std::string_view, std::string_view,
                            std::string_view) override {
    return mrYes;
  }
};

}  // namespace kav::bench
