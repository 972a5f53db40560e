// A directory tree under the system's temporary directory, built by a test
// and removed with everything in it when the test ends.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kav::testing {

class TempTree {
 public:
  TempTree() {
    std::string templ = (std::filesystem::temp_directory_path() / "kav-walk-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = templ;
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  // Writes a file, making its directories first.
  std::string Write(const std::string& relative, const std::string& content) {
    std::filesystem::path p = Path(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  std::string MakeDir(const std::string& relative) {
    std::filesystem::create_directories(Path(relative));
    return Path(relative);
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  void Chmod(const std::string& relative, mode_t mode) {
    if (chmod(Path(relative).c_str(), mode) != 0) throw std::runtime_error("chmod failed");
  }
  mode_t Mode(const std::string& relative) const {
    struct stat st {};
    if (lstat(Path(relative).c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }

 private:
  std::string root_;
};

// Descriptors this process holds open.
inline int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace kav::testing
