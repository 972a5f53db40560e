// A window for benchmarks: it supplies the run's settings and shows nothing,
// so that what is timed is the engine.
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
  bool ConfirmationChecked() override { return false; }
  bool RecurseChecked() override { return recurse; }
  bool SimulateChecked() override { return simulate; }
  bool CaseSensitiveChecked() override { return false; }
  bool WholeWordChecked() override { return false; }
  void SetLabelText(RunLabel, std::string_view) override {}
  void ShowCounter(RunLabel, std::int32_t) override {}
  void SetStatusEnabled(bool enabled) override { status_ = enabled; }
  bool StatusEnabled() override { return status_; }
  void SetStartEnabled(bool) override {}
  void SetStopEnabled(bool) override {}
  void UncheckReuseBox() override {}
  void ShowMessage(std::string_view) override {}
  void ProcessOneMessage() override {}
  ModalResult ConfirmReplacement(std::string_view, std::int32_t, std::string_view,
                                 std::string_view) override {
    return mrYes;
  }
  ModalResult AskYesNoAbort(std::string_view, std::string_view, std::string_view,
                            std::string_view) override {
    return mrYes;
  }

 private:
  bool status_ = true;
};

}  // namespace kav::bench
