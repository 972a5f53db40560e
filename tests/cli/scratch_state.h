// Every run of the program in these tests keeps its journal in one scratch
// state directory, never the user's.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/cli/cli_process.h"

namespace kav::cli::testing {

class ScratchState : public ::testing::Environment {
 public:
  ScratchState() {
#ifdef _WIN32
    for (unsigned n = ::GetCurrentProcessId();; ++n) {
      root_ = (fs::temp_directory_path() / ("kav-state-" + std::to_string(n))).string();
      if (fs::create_directory(root_)) break;
    }
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", kav::WideFromUtf8(root_).c_str());
#else
    std::string pattern = (fs::temp_directory_path() / "kav-state-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    setenv("XDG_STATE_HOME", root_.c_str(), 1);
#endif
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

inline ScratchState* const kState = static_cast<ScratchState*>(::testing::AddGlobalTestEnvironment(new ScratchState));

}  // namespace kav::cli::testing
